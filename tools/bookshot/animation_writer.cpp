// animation_writer.cpp - animated WebP with libwebp, and the writer of each
// format by name (GIF: gif_writer.cpp, MP4: video_writer.cpp).
#include "tools/bookshot/animation_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "tools/bookshot/gif_writer.h"
#include "tools/bookshot/video_writer.h"

namespace {

// The cast to unsigned char matters because tolower is undefined for negative values, and a plain
// char holding a UTF-8 byte can be negative.
std::string Lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strictly longer, so a name that is nothing but the tail does not match: "a.gif" ends with
// ".gif", ".gif" alone does not.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------------------
// WebP

// Lossless: every frame keeps the exact pixels drawn, and the encoder stores
// only the rectangle that changed. (Lossy files are a quarter of the size, but
// the encoder then drops frames it finds close enough to the previous one,
// such as the first frame of a turn after its rest.)
class WebpWriter : public AnimationWriter {
public:
    // Takes over the open file and the encoder: from here on Finish or the destructor releases
    // them. The config is copied, since the caller's is a local variable.
    WebpWriter(std::string path, std::FILE* file, WebPAnimEncoder* encoder, const WebPConfig& config, int width,
               int height)
        : path_(std::move(path)), file_(file), encoder_(encoder), config_(config), width_(width), height_(height) {}

    // A file still open here was never completed, so it is closed and removed. After Finish has
    // written the file both pointers are null and nothing happens.
    ~WebpWriter() override {
        if (encoder_ != nullptr) WebPAnimEncoderDelete(encoder_);
        if (file_ != nullptr) {
            std::fclose(file_);
            std::remove(path_.c_str());
        }
    }

    // Frames carry no duration of their own in libwebp, only a start time. Each is added at the
    // sum of the durations before it, so durations of 1500, 33 and 33 give the starts 0, 1500 and
    // 1533.
    bool AddFrame(const unsigned char* rgb, std::uint32_t durationMs, std::string* error) override {
        if (encoder_ == nullptr) return Fail("the file is already closed", error);
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) return Fail("libwebp version mismatch", error);
        picture.width = width_;
        picture.height = height_;
        // Must be set before the import: without it the pixels would be converted to YUV, which
        // loses colour and would defeat the lossless setting.
        picture.use_argb = 1;
        if (!WebPPictureImportRGB(&picture, rgb, width_ * 3)) {
            WebPPictureFree(&picture);
            return Fail("out of memory", error);
        }
        const bool added = WebPAnimEncoderAdd(encoder_, &picture, static_cast<int>(timestampMs_), &config_) != 0;
        // The picture's pixel memory belongs to this method, whether or not the encoder took the
        // frame, so it is freed before the result is looked at.
        WebPPictureFree(&picture);
        if (!added) return EncoderFail(error);
        // Advanced only after a successful add, so a refused frame leaves neither a gap in time
        // nor a count.
        timestampMs_ += durationMs;
        ++frames_;
        return true;
    }

    // Assembles the whole animation in memory and only then writes it to the file opened at the
    // start. It can succeed once; later calls find no encoder and fail.
    bool Finish(std::string* error) override {
        if (encoder_ == nullptr) return Fail("the file is already closed", error);
        if (frames_ == 0) return Fail("the animation has no frames", error);
        WebPData data;
        WebPDataInit(&data);
        // The null frame ends the animation: its timestamp is the end of the last frame, which
        // otherwise would have no stated duration.
        if (!WebPAnimEncoderAdd(encoder_, nullptr, static_cast<int>(timestampMs_), nullptr) ||
            !WebPAnimEncoderAssemble(encoder_, &data)) {
            WebPDataClear(&data);
            // The encoder stays alive here, as its error text is still needed; the destructor
            // deletes it and removes the file.
            return EncoderFail(error);
        }
        WebPAnimEncoderDelete(encoder_);
        // A null encoder is the mark of a closed writer that AddFrame and Finish test. The
        // assembled data is separate memory and outlives it.
        encoder_ = nullptr;
        const bool written = std::fwrite(data.bytes, 1, data.size, file_) == data.size;
        WebPDataClear(&data);
        // Kept because fclose may set errno itself, and the message should name the write that
        // failed first.
        const int savedErrno = errno;
        // Buffered bytes may reach the disk only now, so a full disk can show up here although
        // fwrite reported success.
        const bool closed = std::fclose(file_) == 0;
        // Cleared even when closing failed, since the stream may not be used again; it also keeps
        // the destructor from removing a finished file.
        file_ = nullptr;
        if (!written || !closed) {
            std::remove(path_.c_str());
            *error = "cannot write " + path_ + ": " + std::strerror(written ? errno : savedErrno);
            return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& reason, std::string* error) {
        *error = "cannot write " + path_ + ": " + reason;
        return false;
    }

    // Call it before the encoder is deleted, because the text is read from the encoder.
    bool EncoderFail(std::string* error) {
        const char* reason = WebPAnimEncoderGetError(encoder_);
        return Fail(reason != nullptr && *reason != '\0' ? reason : "libwebp failed", error);
    }

    std::string path_;
    std::FILE* file_;
    WebPAnimEncoder* encoder_;
    WebPConfig config_;
    int width_, height_;
    // The start of the next frame, and after the last one the length of the animation.
    std::uint64_t timestampMs_ = 0;
    std::size_t frames_ = 0;
};

}  // namespace

bool AnimationFormatOfPath(const std::string& path, AnimationFormat* format) {
    const std::string lower = Lowercase(path);
    // The directory is cut off first so that EndsWith sees the bare name: "out/.gif" would
    // otherwise count as a file with a stem.
    const size_t slash = lower.rfind('/');
    const std::string name = slash == std::string::npos ? lower : lower.substr(slash + 1);
    if (EndsWith(name, ".gif")) {
        *format = AnimationFormat::kGif;
        return true;
    }
    if (EndsWith(name, ".webp")) {
        *format = AnimationFormat::kWebp;
        return true;
    }
    if (EndsWith(name, ".mp4")) {
        *format = AnimationFormat::kMp4;
        return true;
    }
    return false;
}

std::unique_ptr<AnimationWriter> OpenAnimationWriter(AnimationFormat format, const char* path, int width, int height,
                                                     std::size_t frameCount, std::string* error) {
    const std::string name = path;
    // Checked ahead of the choice of format, so it holds for all three writers.
    if (width < 1 || height < 1) {
        *error = "cannot write " + name + ": no picture size";
        return nullptr;
    }
    if (format == AnimationFormat::kMp4) return OpenVideoWriter(path, width, height, error);
    if (format == AnimationFormat::kGif) return OpenGifWriter(path, width, height, frameCount, error);

    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        *error = "cannot write " + name + ": WebP holds at most " + std::to_string(WEBP_MAX_DIMENSION) + " x " +
                 std::to_string(WEBP_MAX_DIMENSION) + " pixels";
        return nullptr;
    }
    WebPConfig config;
    WebPAnimEncoderOptions options;
    // Everything that can be refused without the file is settled before fopen, so these failures
    // neither create a file nor empty an existing one.
    if (!WebPConfigInit(&config) || !WebPAnimEncoderOptionsInit(&options)) {
        *error = "cannot write " + name + ": libwebp version mismatch";
        return nullptr;
    }
    config.lossless = 1;
    config.quality = 75;  // with lossless: effort, not fidelity
    config.method = 4;
    options.anim_params.loop_count = 0;  // forever
    if (!WebPValidateConfig(&config)) {
        *error = "cannot write " + name + ": libwebp rejects its settings";
        return nullptr;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        *error = "cannot write " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    if (encoder == nullptr) {
        // No writer owns the file yet, so it is closed and removed by hand.
        std::fclose(file);
        std::remove(path);
        *error = "cannot write " + name + ": libwebp cannot start the animation";
        return nullptr;
    }
    return std::make_unique<WebpWriter>(name, file, encoder, config, width, height);
}
