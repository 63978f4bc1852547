// gif_writer.cpp - animated GIF with giflib: one palette for the whole
// animation, ordered dithering, only what changed stored in each frame.
#include "tools/bookshot/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Index 255 is never a colour: in every frame after the first it marks the
// pixels that stay as the previous frame left them.
const int kPaletteColours = 255;
const GifPixelType kTransparent = 255;

// At most this many pixels are sampled for the palette, spread evenly over
// all the frames of the palette pass.
const std::size_t kSampleBudget = std::size_t{1} << 22;

// Rounds of refinement of giflib's median cut (each moves every colour to the
// mean of the samples nearest to it).
const int kRefinements = 4;

// Ordered dithering (an 8 x 8 Bayer matrix) breaks the bands of smooth
// gradients; it depends on the pixel's place only, so what stands still
// keeps its pattern from frame to frame. The offsets span this many levels.
const int kDitherSpread = 12;

int DitherOffset(int x, int y) {
    static const int kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    return (2 * kBayer[y & 7][x & 7] + 1) * kDitherSpread / 128 - kDitherSpread / 2;
}

unsigned char Clamp(int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct Colour {
    int r = 0, g = 0, b = 0;
};

std::uint32_t Pack(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

int Nearest(const std::vector<Colour>& palette, std::uint32_t rgb) {
    const int r = static_cast<int>(rgb >> 16);
    const int g = static_cast<int>((rgb >> 8) & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    int best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i].r - r, dg = palette[i].g - g, db = palette[i].b - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

class GifWriter : public AnimationWriter {
public:
    GifWriter(std::string path, GifFileType* gif, int width, int height, std::size_t frameCount)
        : path_(std::move(path)), gif_(gif), width_(width), height_(height) {
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        const std::size_t total = pixels * std::max<std::size_t>(frameCount, 1);
        stride_ = std::max<std::size_t>(1, (total + kSampleBudget - 1) / kSampleBudget);
    }

    ~GifWriter() override {
        if (gif_ == nullptr) return;
        int error = 0;
        EGifCloseFile(gif_, &error);
        std::remove(path_.c_str());
    }

    bool WantsPalettePass() const override { return true; }

    // Every stride-th pixel, starting one further along in each frame, so
    // that the samples do not fall on the same columns frame after frame.
    void AddPaletteSample(const unsigned char* rgb) override {
        const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
        for (std::size_t i = sampledFrames_ % stride_; i < pixels; i += stride_) {
            samples_.push_back(Pack(rgb + i * 3));
        }
        ++sampledFrames_;
    }

    bool AddFrame(const unsigned char* rgb, std::uint32_t durationMs, std::string* error) override {
        if (gif_ == nullptr) return Fail("the file is already closed", error);
        if (palette_.empty()) {
            if (!ChoosePalette(error)) return false;
            if (!WriteHeader(error)) return false;
        }
        const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
        indices_.resize(pixels);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
                const int offset = DitherOffset(x, y);
                const unsigned char* p = rgb + i * 3;
                const unsigned char dithered[3] = {Clamp(p[0] + offset), Clamp(p[1] + offset), Clamp(p[2] + offset)};
                indices_[i] = static_cast<GifPixelType>(IndexOf(Pack(dithered)));
            }
        }

        // The rectangle that changed since the previous frame (all of the first).
        int left = 0, top = 0, right = width_ - 1, bottom = height_ - 1;
        const bool first = previous_.empty();
        if (!first) {
            left = width_;
            top = height_;
            right = -1;
            bottom = -1;
            for (int y = 0; y < height_; ++y) {
                const GifPixelType* now = &indices_[static_cast<std::size_t>(y) * width_];
                const GifPixelType* before = &previous_[static_cast<std::size_t>(y) * width_];
                for (int x = 0; x < width_; ++x) {
                    if (now[x] == before[x]) continue;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = y;
                }
            }
            // Nothing changed in the palette's colours: one transparent pixel.
            if (right < 0) left = top = right = bottom = 0;
        }

        // Delays are whole hundredths; rounding the running total keeps the
        // animation's length exact however the frames divide it.
        elapsedMs_ += durationMs;
        const std::uint64_t endCs = (elapsedMs_ + 5) / 10;
        const std::uint64_t delay = std::min<std::uint64_t>(endCs - writtenCs_, 65535);
        writtenCs_ += delay;

        GraphicsControlBlock control;
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = static_cast<int>(delay);
        control.TransparentColor = first ? NO_TRANSPARENT_COLOR : kTransparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        const int w = right - left + 1, h = bottom - top + 1;
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR ||
            EGifPutImageDesc(gif_, left, top, w, h, false, nullptr) == GIF_ERROR) {
            return GifFail(error);
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(w));
        for (int y = top; y <= bottom; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * width_;
            for (int x = left; x <= right; ++x) {
                const GifPixelType index = indices_[row + x];
                line[x - left] = !first && index == previous_[row + x] ? kTransparent : index;
            }
            if (EGifPutLine(gif_, line.data(), w) == GIF_ERROR) return GifFail(error);
        }
        previous_.swap(indices_);
        return true;
    }

    bool Finish(std::string* error) override {
        if (gif_ == nullptr) return Fail("the file is already closed", error);
        if (previous_.empty()) return Fail("the animation has no frames", error);
        int code = 0;
        const int result = EGifCloseFile(gif_, &code);
        gif_ = nullptr;
        if (result == GIF_ERROR) {
            std::remove(path_.c_str());
            const char* reason = GifErrorString(code);
            *error = "cannot write " + path_ + ": " + (reason != nullptr ? reason : "giflib failed");
            return false;
        }
        return true;
    }

private:
    bool Fail(const std::string& reason, std::string* error) {
        *error = "cannot write " + path_ + ": " + reason;
        return false;
    }

    bool GifFail(std::string* error) {
        const char* reason = GifErrorString(gif_->Error);
        return Fail(reason != nullptr ? reason : "giflib failed", error);
    }

    // giflib's median cut proposes the colours from the samples; it works on
    // 5 bits a channel and leaves each colour at the unweighted corner of its
    // box, so the colours are then moved to the means of the samples they
    // stand for (k-means rounds over the distinct sampled colours).
    bool ChoosePalette(std::string* error) {
        if (samples_.empty()) return Fail("no frames were sampled for the palette", error);
        const std::size_t n = samples_.size();
        std::vector<GifByteType> red(n), green(n), blue(n), assigned(n);
        for (std::size_t i = 0; i < n; ++i) {
            red[i] = static_cast<GifByteType>(samples_[i] >> 16);
            green[i] = static_cast<GifByteType>(samples_[i] >> 8);
            blue[i] = static_cast<GifByteType>(samples_[i]);
        }
        GifColorType proposed[256];
        int size = kPaletteColours;
        if (GifQuantizeBuffer(static_cast<unsigned>(n), 1, &size, red.data(), green.data(), blue.data(),
                              assigned.data(), proposed) == GIF_ERROR ||
            size < 1 || size > kPaletteColours) {
            return Fail("giflib cannot choose the colours", error);
        }

        // The distinct sampled colours with their counts.
        std::vector<std::uint32_t> sorted(samples_);
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> distinct;
        for (std::uint32_t c : sorted) {
            if (distinct.empty() || distinct.back().first != c) distinct.emplace_back(c, 0);
            ++distinct.back().second;
        }
        std::vector<std::uint32_t>().swap(sorted);

        struct Sum {
            std::uint64_t r = 0, g = 0, b = 0, count = 0;
        };
        std::vector<Sum> sums(static_cast<std::size_t>(size));
        auto moveToMeans = [&](std::vector<Colour>* palette) {
            for (std::size_t i = 0; i < sums.size(); ++i) {
                if (sums[i].count == 0) continue;  // nothing near it: it stays
                const std::uint64_t half = sums[i].count / 2;
                (*palette)[i] = Colour{static_cast<int>((sums[i].r + half) / sums[i].count),
                                       static_cast<int>((sums[i].g + half) / sums[i].count),
                                       static_cast<int>((sums[i].b + half) / sums[i].count)};
            }
        };
        std::vector<Colour> palette(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) palette[i] = Colour{proposed[i].Red, proposed[i].Green, proposed[i].Blue};

        // First the means of giflib's own groups, then rounds by nearness.
        for (std::size_t i = 0; i < n; ++i) {
            Sum& s = sums[assigned[i]];
            s.r += red[i];
            s.g += green[i];
            s.b += blue[i];
            ++s.count;
        }
        moveToMeans(&palette);
        for (int round = 0; round < kRefinements; ++round) {
            std::fill(sums.begin(), sums.end(), Sum{});
            for (const auto& [c, count] : distinct) {
                Sum& s = sums[static_cast<std::size_t>(Nearest(palette, c))];
                s.r += std::uint64_t{c >> 16} * count;
                s.g += std::uint64_t{(c >> 8) & 0xFF} * count;
                s.b += std::uint64_t{c & 0xFF} * count;
                s.count += count;
            }
            moveToMeans(&palette);
        }
        palette_ = std::move(palette);
        std::vector<std::uint32_t>().swap(samples_);
        return true;
    }

    bool WriteHeader(std::string* error) {
        GifColorType colours[256];
        std::memset(colours, 0, sizeof colours);
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            colours[i].Red = static_cast<GifByteType>(palette_[i].r);
            colours[i].Green = static_cast<GifByteType>(palette_[i].g);
            colours[i].Blue = static_cast<GifByteType>(palette_[i].b);
        }
        ColorMapObject* map = GifMakeMapObject(256, colours);
        if (map == nullptr) return Fail("out of memory", error);
        EGifSetGifVersion(gif_, true);
        const int screen = EGifPutScreenDesc(gif_, width_, height_, 8, 0, map);
        GifFreeMapObject(map);
        if (screen == GIF_ERROR) return GifFail(error);
        // The animation repeats forever.
        static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType kLoopForever[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof kApplication, kApplication) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof kLoopForever, kLoopForever) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif_) == GIF_ERROR || EGifPutComment(gif_, kAnimationMark) == GIF_ERROR) {
            return GifFail(error);
        }
        nearest_.assign(std::size_t{1} << 24, kUnmapped);
        return true;
    }

    // The palette index of a colour: the nearest colour, remembered.
    int IndexOf(std::uint32_t rgb) {
        std::uint8_t& index = nearest_[rgb];
        if (index == kUnmapped) index = static_cast<std::uint8_t>(Nearest(palette_, rgb));
        return index;
    }

    static constexpr std::uint8_t kUnmapped = 0xFF;  // never a colour's index

    std::string path_;
    GifFileType* gif_;
    int width_, height_;
    std::size_t stride_ = 1;
    std::size_t sampledFrames_ = 0;
    std::vector<std::uint32_t> samples_;
    std::vector<Colour> palette_;
    std::vector<std::uint8_t> nearest_;  // by 0xRRGGBB
    std::vector<GifPixelType> indices_, previous_;
    std::uint64_t elapsedMs_ = 0, writtenCs_ = 0;
};

}  // namespace

std::unique_ptr<AnimationWriter> OpenGifWriter(const char* path, int width, int height, std::size_t frameCount,
                                               std::string* error) {
    const std::string name = path;
    if (width < 1 || height < 1) {
        *error = "cannot write " + name + ": no picture size";
        return nullptr;
    }
    if (width > 65535 || height > 65535) {
        *error = "cannot write " + name + ": GIF holds at most 65535 x 65535 pixels";
        return nullptr;
    }
    // Opened here rather than by giflib, which would make the file
    // readable by its owner only.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = "cannot write " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    int code = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &code);  // closes fd with the file
    if (gif == nullptr) {
        close(fd);  // giflib fails only before it takes the descriptor over
        std::remove(path);
        const char* reason = GifErrorString(code);
        *error = "cannot write " + name + ": " + (reason != nullptr ? reason : "giflib failed");
        return nullptr;
    }
    return std::make_unique<GifWriter>(name, gif, width, height, frameCount);
}
