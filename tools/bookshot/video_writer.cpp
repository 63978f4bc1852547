// video_writer.cpp - frames of RGB to H.264 with OpenH264, kept in memory
// until the last one, then written as an MP4 file with its index first.
#include "tools/bookshot/video_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "tools/bookshot/mp4_file.h"

#ifdef CARD_HAVE_OPENH264
#include <wels/codec_api.h>
#endif

#ifndef CARD_HAVE_OPENH264

// Collects RGB pictures as H.264 samples in memory and writes them as an MP4 file at the end.
// AddFrame adds a picture's time to a running total and, when whole video frames fall due,
// converts the picture to 4:2:0 and encodes it once for each of them, noting sample sizes and key
// frames. Finish builds the index from these notes and writes header and samples in one go; after
// that the writer takes no more. A writer destroyed without a successful Finish leaves no file
// behind. Without OpenH264 the two public functions only report that there is no encoder.
bool VideoSupported() { return false; }

// Touches no file, so one that already exists at this path stays as it was.
std::unique_ptr<AnimationWriter> OpenVideoWriter(const char* path, int, int, std::string* error) {
    *error = "cannot write " + std::string(path) +
             ": this bookshot was built without an H.264 encoder (install libopenh264-dev and build again)";
    return nullptr;
}

#else

namespace {

// The track's clock: 30000 units a second, a frame 1000 of them.
const std::uint32_t kTimescale = 30000;
// The frame rate must divide the timescale evenly: a remainder lost in this integer division would
// make the video run slightly fast.
const std::uint32_t kFrameDuration = kTimescale / kVideoFramesPerSecond;

// A key frame every two seconds, so that a player can start anywhere near.
const unsigned kKeyFrameInterval = 2 * kVideoFramesPerSecond;

// Level 3.1's largest picture, in 16 x 16 macroblocks.
const long kMaxMacroblocks = 3600;

// The bit rate the encoder aims at and the most it may take; the quantiser
// stays within these bounds, the lower giving pictures that are near the
// drawing (35 dB and more) and the upper keeping busy turns small.
const int kTargetBitrate = 1500 * 1000;
const int kMaxBitrate = 4000 * 1000;
const int kMinQp = 18;
const int kMaxQp = 30;

// BT.601 with the video range (16-235 for Y, 16-240 for Cb and Cr), as the
// SPS declares it, in 8-bit fixed point.
unsigned char Luma(int r, int g, int b) { return static_cast<unsigned char>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }
// The three weights add up to 0, so a grey gives the neutral 128. Pure blue gives (112 * 255 +
// 128) >> 8 = 112, plus 128 = 240, the top of the range.
unsigned char Cb(int r, int g, int b) {
    return static_cast<unsigned char>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
unsigned char Cr(int r, int g, int b) {
    return static_cast<unsigned char>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

// RGB rows top first to I420: full-size Y, then Cb and Cr of each 2 x 2
// block's mean colour.
void RgbToI420(const unsigned char* rgb, int width, int height, std::vector<unsigned char>* yuv) {
    // Width and height must be even, as OpenVideoWriter checks; an odd last column or row would be
    // missing from the chroma planes. A 4 x 2 picture takes 8 bytes of Y, then 2 of Cb and 2 of
    // Cr.
    const std::size_t lumaSize = static_cast<std::size_t>(width) * height;
    const int cw = width / 2, ch = height / 2;
    const std::size_t chromaSize = static_cast<std::size_t>(cw) * ch;
    yuv->resize(lumaSize + 2 * chromaSize);
    unsigned char* y = yuv->data();
    unsigned char* u = y + lumaSize;
    unsigned char* v = u + chromaSize;
    for (std::size_t i = 0; i < lumaSize; ++i) y[i] = Luma(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy) {
                // The left pixel of the block's row dy; p[3] to p[5] are its right neighbour. In a
                // picture 4 wide, cx 1, cy 1 and dy 0 give byte (2 * 4 + 2) * 3 = 30.
                const unsigned char* p = rgb + ((static_cast<std::size_t>(cy) * 2 + dy) * width + cx * 2) * 3;
                r += p[0] + p[3];
                g += p[1] + p[4];
                b += p[2] + p[5];
            }
            const std::size_t i = static_cast<std::size_t>(cy) * cw + cx;
            // Adding 2 before dividing by 4 rounds the mean to the nearest: a sum of 6 gives 2,
            // not 1.
            u[i] = Cb((r + 2) / 4, (g + 2) / 4, (b + 2) / 4);
            v[i] = Cr((r + 2) / 4, (g + 2) / 4, (b + 2) / 4);
        }
    }
}

// Owns the open file and the encoder. encoder_ turns null when Finish begins, file_ when Finish
// has closed the file, and the other methods go by these two pointers.
class VideoWriter : public AnimationWriter {
public:
    VideoWriter(std::string path, std::FILE* file, ISVCEncoder* encoder, int width, int height)
        : path_(std::move(path)), file_(file), encoder_(encoder) {
        video_.width = width;
        video_.height = height;
        video_.timescale = kTimescale;
        video_.sampleDuration = kFrameDuration;
        video_.tool = kAnimationMark;  // the encoder tag
    }

    ~VideoWriter() override {
        CloseEncoder();
        // Still set when Finish was not called or could not build the header: the unfinished file
        // is closed and removed.
        if (file_ != nullptr) {
            std::fclose(file_);
            std::remove(path_.c_str());
        }
    }

    bool AddFrame(const unsigned char* rgb, std::uint32_t durationMs, std::string* error) override {
        if (encoder_ == nullptr) return Fail("the file is already closed", error);
        elapsedMs_ += durationMs;
        // Counted from the total time, so that rounding errors do not add up. Pictures of 33, 33
        // and 34 ms end at 33, 66 and 100 ms, which gives 1490, 2480 and 3500 over 1000: frames 1,
        // 2 and 3, one for each picture.
        const std::uint64_t endFrame = (elapsedMs_ * kVideoFramesPerSecond + 500) / 1000;
        // The time of a picture left out still counts towards the next. One of 10 ms gives 800 /
        // 1000 = 0 frames; a second of 10 ms gives 1100 / 1000 = 1 and is shown.
        if (endFrame <= frames_) return true;  // shorter than half a frame: not shown
        RgbToI420(rgb, video_.width, video_.height, &yuv_);
        while (frames_ < endFrame) {
            if (!EncodeOne(error)) return false;
        }
        return true;
    }

    bool Finish(std::string* error) override {
        if (encoder_ == nullptr) return Fail("the file is already closed", error);
        // From here on encoder_ is null, so a later AddFrame or a second Finish is refused,
        // whether or not the writing below succeeds.
        CloseEncoder();
        std::vector<unsigned char> header;
        if (!BuildMp4Header(video_, &header, error)) {
            *error = "cannot write " + path_ + ": " + *error;
            return false;
        }
        // The file's first bytes are written here: the header lists the size of every sample,
        // which is not known until the last frame is encoded.
        const bool written = std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
                             std::fwrite(samples_.data(), 1, samples_.size(), file_) == samples_.size();
        // fclose may set errno anew, so the reason for a failed write is kept before it.
        const int savedErrno = errno;
        const bool closed = std::fclose(file_) == 0;
        // Keeps the destructor from closing the file a second time and from removing a finished
        // video.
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

    void CloseEncoder() {
        // Finish and the destructor both come here; the second call finds null and does nothing.
        if (encoder_ == nullptr) return;
        encoder_->Uninitialize();
        WelsDestroySVCEncoder(encoder_);
        encoder_ = nullptr;
    }

    // Encodes the converted picture as the next frame and appends its access
    // unit: SPS and PPS go to the file's decoder configuration instead, the
    // other NAL units with their lengths in front.
    bool EncodeOne(std::string* error) {
        SSourcePicture picture;
        std::memset(&picture, 0, sizeof picture);
        const int w = video_.width, h = video_.height;
        picture.iColorFormat = videoFormatI420;
        picture.iPicWidth = w;
        picture.iPicHeight = h;
        // The planes lie in yuv_ as RgbToI420 packed them, without padding, so a stride is simply
        // the plane's width.
        picture.iStride[0] = w;
        picture.iStride[1] = picture.iStride[2] = w / 2;
        picture.pData[0] = yuv_.data();
        picture.pData[1] = yuv_.data() + static_cast<std::size_t>(w) * h;
        picture.pData[2] = picture.pData[1] + static_cast<std::size_t>(w / 2) * (h / 2);
        // Milliseconds worked out from the frame number, not from the callers' durations: frames 0
        // to 3 get 0, 33, 66 and 100.
        picture.uiTimeStamp = static_cast<long long>(frames_ * 1000 / kVideoFramesPerSecond);

        SFrameBSInfo info;
        std::memset(&info, 0, sizeof info);
        if (encoder_->EncodeFrame(&picture, &info) != cmResultSuccess) {
            return Fail("OpenH264 cannot encode frame " + std::to_string(frames_ + 1), error);
        }
        // A missing sample would pull everything after it forward, since the file gives all
        // samples the same duration.
        if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) {
            return Fail("OpenH264 left out frame " + std::to_string(frames_ + 1), error);
        }
        const std::size_t start = samples_.size();
        bool idr = false;
        for (int layer = 0; layer < info.iLayerNum; ++layer) {
            const SLayerBSInfo& l = info.sLayerInfo[layer];
            const unsigned char* p = l.pBsBuf;
            for (int n = 0; n < l.iNalCount; ++n) {
                const int length = l.pNalLengthInByte[n];
                int skip = 0;  // the start code
                while (skip < length && p[skip] == 0) ++skip;
                // A start code is two or more zeros and a 1. In 00 00 00 01 67 skip stops at 3,
                // the unit begins at byte 4, and 0x67 & 0x1F = 7 marks an SPS.
                if (skip < 2 || skip >= length || p[skip] != 1) {
                    return Fail("OpenH264 gave a NAL unit without a start code", error);
                }
                ++skip;
                const unsigned char* nal = p + skip;
                const std::size_t size = static_cast<std::size_t>(length - skip);
                const int type = nal[0] & 0x1F;
                // The units of a layer lie back to back. This must come before the continue below,
                // or the unit after a parameter set would be looked for in the wrong place.
                p += length;
                if (type == 7 || type == 8) {
                    std::vector<unsigned char>& set = type == 7 ? video_.sps : video_.pps;
                    const std::vector<unsigned char> got(nal, nal + size);
                    // The file has room for one SPS and one PPS that serve all samples, so a
                    // repeat is accepted only when its bytes are the same.
                    if (!set.empty() && set != got) return Fail("OpenH264 changed its parameter sets", error);
                    set = got;
                    continue;
                }
                if (type == 5) idr = true;
                // The length goes in front as four bytes, highest first: 300 becomes 00 00 01 2C.
                for (int shift = 24; shift >= 0; shift -= 8) {
                    samples_.push_back(static_cast<unsigned char>(size >> shift));
                }
                samples_.insert(samples_.end(), nal, nal + size);
            }
        }
        if (samples_.size() == start) return Fail("OpenH264 gave an empty frame", error);
        // Raised before the key frame is noted, because sample numbers start at 1.
        ++frames_;
        video_.sampleSizes.push_back(static_cast<std::uint32_t>(samples_.size() - start));
        if (idr) video_.syncSamples.push_back(static_cast<std::uint32_t>(frames_));
        return true;
    }

    std::string path_;
    std::FILE* file_;
    ISVCEncoder* encoder_;
    Mp4Video video_;
    std::vector<unsigned char> yuv_, samples_;
    std::uint64_t elapsedMs_ = 0, frames_ = 0;
};

// The caller owns the encoder it gets. On null, reason is set and nothing is left to free.
ISVCEncoder* StartEncoder(int width, int height, std::string* reason) {
    ISVCEncoder* encoder = nullptr;
    if (WelsCreateSVCEncoder(&encoder) != 0 || encoder == nullptr) {
        *reason = "OpenH264 cannot start";
        return nullptr;
    }
    int quiet = WELS_LOG_QUIET;
    encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);

    SEncParamExt p;
    // Fills the whole structure, so it has to come before the settings below.
    encoder->GetDefaultParams(&p);
    p.iUsageType = CAMERA_VIDEO_REAL_TIME;
    p.iPicWidth = width;
    p.iPicHeight = height;
    p.fMaxFrameRate = static_cast<float>(kVideoFramesPerSecond);
    p.iRCMode = RC_QUALITY_MODE;
    p.iTargetBitrate = kTargetBitrate;
    p.iMaxBitrate = kMaxBitrate;
    p.iMinQp = kMinQp;
    p.iMaxQp = kMaxQp;
    p.bEnableFrameSkip = false;  // every frame of the schedule is in the file
    p.uiIntraPeriod = kKeyFrameInterval;
    p.bEnableSceneChangeDetect = false;  // key frames only where the interval puts them
    p.eSpsPpsIdStrategy = CONSTANT_ID;   // one SPS and PPS, the file's
    p.bPrefixNalAddingCtrl = false;
    p.bEnableSSEI = false;
    p.iEntropyCodingModeFlag = 0;  // CAVLC: baseline
    p.iTemporalLayerNum = 1;
    p.iSpatialLayerNum = 1;
    p.iMultipleThreadIdc = 1;  // one thread: the same file on every machine
    p.iNumRefFrame = 1;
    SSpatialLayerConfig& layer = p.sSpatialLayers[0];
    layer.iVideoWidth = width;
    layer.iVideoHeight = height;
    layer.fFrameRate = static_cast<float>(kVideoFramesPerSecond);
    layer.iSpatialBitrate = kTargetBitrate;
    layer.iMaxSpatialBitrate = kMaxBitrate;
    layer.uiProfileIdc = PRO_BASELINE;
    layer.uiLevelIdc = LEVEL_3_1;
    layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    // Written into the SPS, so that players turn the colours back with the matrix and range that
    // Luma, Cb and Cr used.
    layer.bVideoSignalTypePresent = true;
    layer.uiVideoFormat = 5;  // unspecified
    layer.bFullRange = false;
    layer.bColorDescriptionPresent = true;
    layer.uiColorPrimaries = 6;  // SMPTE 170M (BT.601)
    layer.uiTransferCharacteristics = 6;
    layer.uiColorMatrix = 6;
    if (encoder->InitializeExt(&p) != cmResultSuccess) {
        WelsDestroySVCEncoder(encoder);
        *reason = "OpenH264 rejects its settings";
        return nullptr;
    }
    int format = videoFormatI420;
    encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    return encoder;
}

}  // namespace

bool VideoSupported() { return true; }

std::unique_ptr<AnimationWriter> OpenVideoWriter(const char* path, int width, int height, std::string* error) {
    const std::string name = path;
    // The size is checked before the file is opened: "wb" empties an existing file, and a refused
    // size leaves it untouched.
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0) {
        *error = "cannot write " + name + ": a video's width and height must be even (" + std::to_string(width) +
                 " x " + std::to_string(height) + " is not)";
        return nullptr;
    }
    // Partly filled macroblocks count as whole ones: 1280 x 720 is 80 * 45 = 3600 and passes, 1280
    // x 722 is 80 * 46 = 3680 and does not. As the product is what counts, 720 x 1280 passes too.
    const long macroblocks = static_cast<long>((width + 15) / 16) * ((height + 15) / 16);
    if (macroblocks > kMaxMacroblocks) {
        *error = "cannot write " + name + ": a video is at most 1280 x 720 pixels (H.264 level 3.1, which " +
                 "every phone plays); " + std::to_string(width) + " x " + std::to_string(height) + " is larger";
        return nullptr;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        *error = "cannot write " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    std::string reason;
    ISVCEncoder* encoder = StartEncoder(width, height, &reason);
    if (encoder == nullptr) {
        std::fclose(file);
        std::remove(path);
        *error = "cannot write " + name + ": " + reason;
        return nullptr;
    }
    // The writer takes over both file and encoder; nothing is closed here.
    return std::make_unique<VideoWriter>(name, file, encoder, width, height);
}

#endif
