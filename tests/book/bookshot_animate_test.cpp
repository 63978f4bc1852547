// bookshot --animate: its arguments, and the animation it writes read back
// with giflib and libwebp's animation decoder: the frames the card's plan
// implies, their times, and pictures that agree with single bookshot frames.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bookshot_support.h"

namespace {

std::string TempPath(const std::string& name) { return BookshotTempPath("bookshot_animate_", name); }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// ---------------------------------------------------------------------------
// Arguments

const ArgumentCase kArguments[] = {
    {"animate_without_value", "--animate", 2},
    {"animate_and_out", "--animate OUT.gif --out OUT.png", 2},
    {"png_extension", "--animate OUT.png", 2},
    {"no_extension", "--animate OUT", 2},
    {"extension_alone", "--animate .gif", 2},
    {"with_page", "--page 2 --animate OUT.gif", 2},
    {"with_turn", "--turn forward --animate OUT.gif", 2},
    {"with_ms", "--ms 500 --animate OUT.webp", 2},
    {"bad_size", "--size 0x10 --animate OUT.gif", 2},
    {"unwritable_gif", "--animate /nonexistent-folder/card.gif", 1},
    {"unwritable_webp", "--animate /nonexistent-folder/card.webp", 1},
    {"webp_wider_than_webp_allows", "--size 16384x4 --animate OUT.webp", 1},
    {"uppercase_gif", "--size 40x30 --animate OUT.GIF", 0},
    {"tilted_fullscreen_webp", "--tilt --fullscreen --size 40x30 --animate OUT.webp", 0},
};

class BookshotAnimateArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(BookshotAnimateArguments, ExitCode) {
    const ArgumentCase& c = GetParam();
    const std::string out = TempPath(c.name);
    std::string arguments = c.arguments;
    std::vector<std::string> written;
    for (size_t at = arguments.find("OUT"); at != std::string::npos; at = arguments.find("OUT", at)) {
        size_t end = at + 3;
        while (end < arguments.size() && arguments[end] != ' ') ++end;
        const std::string path = out + arguments.substr(at + 3, end - at - 3);
        arguments.replace(at, end - at, path);
        written.push_back(path);
        at += path.size();
    }
    EXPECT_EQ(RunBookshot(arguments), c.exitCode) << arguments;
    // A file is written exactly when bookshot succeeds.
    for (const std::string& path : written) {
        EXPECT_EQ(Exists(path), c.exitCode == 0) << path;
        std::remove(path.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BookshotAnimateArguments, ::testing::ValuesIn(kArguments),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Reading animations back

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first
};

struct Shown {
    Picture picture;  // the whole canvas as shown
    int durationMs = 0;
};

struct Animation {
    int width = 0, height = 0;
    int loopCount = -1;  // 0: forever
    std::vector<Shown> frames;
    std::string problem;  // why it could not be read
};

// The NETSCAPE2.0 block's loop count among a frame's extension blocks; -1 without one.
int GifLoopCount(const SavedImage& image) {
    for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
            data.ByteCount == 3 && data.Bytes[0] == 1) {
            return data.Bytes[1] | (data.Bytes[2] << 8);
        }
    }
    return -1;
}

// Every frame composed onto the canvas as a viewer shows it.
Animation ReadGif(const std::string& path) {
    Animation a;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        a.problem = "cannot open: " + std::string(GifErrorString(code));
        return a;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        a.problem = "cannot read: " + std::string(GifErrorString(gif->Error));
        DGifCloseFile(gif, &code);
        return a;
    }
    a.width = gif->SWidth;
    a.height = gif->SHeight;
    if (gif->ImageCount > 0) a.loopCount = GifLoopCount(gif->SavedImages[0]);
    Picture canvas;
    canvas.width = a.width;
    canvas.height = a.height;
    canvas.rgb.assign(static_cast<size_t>(a.width) * a.height * 3, 0);
    for (int f = 0; f < gif->ImageCount && a.problem.empty(); ++f) {
        const SavedImage& image = gif->SavedImages[f];
        GraphicsControlBlock control;
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 0;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        if (DGifSavedExtensionToGCB(gif, f, &control) != GIF_OK) a.problem = "frame without a control block";
        // Every frame is left in place for the next one to draw over.
        if (control.DisposalMode != DISPOSAL_UNSPECIFIED && control.DisposalMode != DISPOSE_DO_NOT) {
            a.problem = "frame " + std::to_string(f) + " is disposed of";
        }
        const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        if (map == nullptr || d.Left < 0 || d.Top < 0 || d.Left + d.Width > a.width || d.Top + d.Height > a.height) {
            a.problem = "frame " + std::to_string(f) + " has no colours or lies outside the canvas";
            break;
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
                if (index == control.TransparentColor) continue;
                if (index >= map->ColorCount) {
                    a.problem = "an index past the colour map";
                    continue;
                }
                unsigned char* p = &canvas.rgb[(static_cast<size_t>(d.Top + y) * a.width + d.Left + x) * 3];
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
            }
        }
        a.frames.push_back(Shown{canvas, control.DelayTime * 10});
    }
    DGifCloseFile(gif, &code);
    return a;
}

Animation ReadWebp(const std::string& path) {
    Animation a;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WebPData data;
    data.bytes = bytes.data();
    data.size = bytes.size();
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        a.problem = "libwebp version mismatch";
        return a;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    if (decoder == nullptr || !WebPAnimDecoderGetInfo(decoder, &info)) {
        a.problem = "not an animated WebP";
        WebPAnimDecoderDelete(decoder);
        return a;
    }
    a.width = static_cast<int>(info.canvas_width);
    a.height = static_cast<int>(info.canvas_height);
    a.loopCount = static_cast<int>(info.loop_count);
    int previousEnd = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* rgba = nullptr;
        int end = 0;  // the time the frame ends
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) {
            a.problem = "frame " + std::to_string(a.frames.size()) + " cannot be decoded";
            break;
        }
        Shown shown;
        shown.picture.width = a.width;
        shown.picture.height = a.height;
        const size_t pixels = static_cast<size_t>(a.width) * a.height;
        shown.picture.rgb.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i) std::memcpy(&shown.picture.rgb[i * 3], &rgba[i * 4], 3);
        shown.durationMs = end - previousEnd;
        previousEnd = end;
        a.frames.push_back(std::move(shown));
    }
    WebPAnimDecoderDelete(decoder);
    return a;
}

Picture ReadPng(const std::string& path) {
    Picture picture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return Picture{};
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

// The mean absolute difference of two pictures of one size, over every channel.
double MeanDifference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 255.0;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

// The share of pixels with a channel more than 64 levels off: stale or
// misplaced pixels, which a mean hides when they are few.
double ShareFarOff(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1.0;
    size_t far = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(static_cast<int>(a.rgb[i + c]) - static_cast<int>(b.rgb[i + c])) > 64) {
                ++far;
                break;
            }
        }
    }
    return static_cast<double>(far) / static_cast<double>(a.rgb.size() / 3);
}

// ---------------------------------------------------------------------------
// The card's animation

// The card has five pages: spreads 0, 2 and 4. The animation rests on each
// spread and turns the pages forward to the last spread and back again; the
// loop then starts over with the rest on spread 0.
struct Segment {
    int page;          // the spread shown, or the one the turn leads to
    const char* turn;  // "none" for a rest
};
const Segment kPlan[] = {{0, "none"},    {2, "forward"}, {2, "none"},     {4, "forward"},
                         {4, "none"},    {2, "backward"}, {2, "none"},    {0, "backward"}};
const int kTurnFrames = 30;  // a one-second turn at 30 frames a second
const int kTurnMs = 1000;
const int kRestMs = 1500;    // a rest is one frame

bool IsRest(const Segment& s) { return std::strcmp(s.turn, "none") == 0; }

// A turn's frame at 0 ms shows the spread it starts from exactly as the rest
// before it does (the page still lies flat), so the file merges the two: the
// rest lasts one turn frame longer and the turn keeps its other 29 frames.
const int kTurnFramesKept = kTurnFrames - 1;

// The index of each segment's first frame, and the frame count after the last.
std::vector<int> SegmentStarts() {
    std::vector<int> starts;
    int frame = 0;
    for (const Segment& s : kPlan) {
        starts.push_back(frame);
        frame += IsRest(s) ? 1 : kTurnFramesKept;
    }
    starts.push_back(frame);
    return starts;
}

const int kWidth = 160, kHeight = 120;

// The mean difference at which two frames show different things: far above
// any format's error, far below what a turn changes (the leaf upright covers
// a third of the picture; spreads differ everywhere).
const double kDifferent = 15.0;

struct FormatCase {
    const char* name;
    const char* extension;
    Animation (*read)(const std::string& path);
    int frameTimeStepMs;  // the unit of a frame's time in the file
    double tolerance;     // the mean difference a frame may have from the drawing
    double farOff;        // the share of its pixels that may be far off (ShareFarOff)
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

const FormatCase kFormats[] = {
    {"gif", ".gif", ReadGif, 10, 6.0, 0.001},  // 256 colours, dithered
    {"webp", ".webp", ReadWebp, 1, 0.0, 0.0},  // lossless
};

class BookshotAnimation : public ::testing::TestWithParam<FormatCase> {
protected:
    // One animation of the card at kWidth x kHeight for every test of a format.
    static const Animation& Card(const FormatCase& format) {
        static Animation animations[std::size(kFormats)];
        static bool made[std::size(kFormats)] = {};
        size_t which = 0;
        while (which + 1 < std::size(kFormats) && std::strcmp(kFormats[which].name, format.name) != 0) ++which;
        if (!made[which]) {
            made[which] = true;
            const std::string path = TempPath(std::string("card") + format.extension);
            const std::string log = TempPath(std::string("card_log_") + format.name);
            const int code = RunBookshot("--size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                             " --animate " + path,
                                         log);
            std::ifstream logFile(log);
            const std::string messages((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
            std::remove(log.c_str());
            if (code != 0) {
                animations[which].problem = "bookshot exited with " + std::to_string(code) + ": " + messages;
            } else if (messages.find('\r') != std::string::npos) {
                // The progress line (rewritten with carriage returns) is for terminals only.
                animations[which].problem = "a progress line on a stderr that is not a terminal: " + messages;
            } else {
                animations[which] = format.read(path);
            }
            std::remove(path.c_str());
        }
        return animations[which];
    }
};

// A single frame drawn by bookshot at the animation's size.
Picture Drawn(int page, const std::string& turn, int ms) {
    const std::string path = TempPath("frame_" + std::to_string(page) + "_" + turn + "_" + std::to_string(ms) + ".png");
    const std::string arguments = "--size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " --page " +
                                  std::to_string(page) + " --turn " + turn + " --ms " + std::to_string(ms) +
                                  " --out " + path;
    Picture picture;
    if (RunBookshot(arguments) == 0) picture = ReadPng(path);
    std::remove(path.c_str());
    return picture;
}

void ExpectShows(const Picture& got, const Picture& want, const FormatCase& format, const std::string& what) {
    EXPECT_LE(MeanDifference(got, want), format.tolerance) << what;
    EXPECT_LE(ShareFarOff(got, want), format.farOff) << what;
}

TEST_P(BookshotAnimation, FramesAndTimesFollowThePlan) {
    const FormatCase& format = GetParam();
    const Animation& card = Card(format);
    ASSERT_EQ(card.problem, "");
    EXPECT_EQ(card.width, kWidth);
    EXPECT_EQ(card.height, kHeight);
    EXPECT_EQ(card.loopCount, 0) << "the animation loops forever";

    const std::vector<int> starts = SegmentStarts();
    ASSERT_EQ(card.frames.size(), static_cast<size_t>(starts.back()));  // 4 rests + 4 turns x 29 = 120

    // One turn frame in the file's unit: a thirtieth of a second, rounded either way.
    const int frameLow = 1000 / kTurnFrames / format.frameTimeStepMs * format.frameTimeStepMs;
    const int frameHigh = (1000 / kTurnFrames / format.frameTimeStepMs + 1) * format.frameTimeStepMs;
    int total = 0;
    int restMs = 0;
    for (size_t s = 0; s < std::size(kPlan); ++s) {
        const Segment& segment = kPlan[s];
        int segmentMs = 0;
        for (int f = starts[s]; f < starts[s + 1]; ++f) {
            const int ms = card.frames[f].durationMs;
            segmentMs += ms;
            // A turn frame lasts a thirtieth of a second, in the file's unit.
            if (!IsRest(segment)) {
                EXPECT_GE(ms, frameLow) << "frame " << f;
                EXPECT_LE(ms, frameHigh) << "frame " << f;
            }
        }
        if (IsRest(segment)) {
            // The rest and the turn's first frame, merged.
            EXPECT_GE(segmentMs, kRestMs + frameLow) << "segment " << s;
            EXPECT_LE(segmentMs, kRestMs + frameHigh) << "segment " << s;
            restMs = segmentMs;
        } else {
            EXPECT_EQ(restMs + segmentMs, kRestMs + kTurnMs) << "segment " << s << " and the rest before it";
        }
        total += segmentMs;
    }
    EXPECT_EQ(total, 4 * kRestMs + 4 * kTurnMs);
}

// The rests show their spreads as bookshot draws them; turn frames show the
// turn at the clock's reading for their place in the second; mid-turn the
// picture is far from both spreads around it.
TEST_P(BookshotAnimation, FramesShowTheRealBook) {
    const FormatCase& format = GetParam();
    const Animation& card = Card(format);
    ASSERT_EQ(card.problem, "");
    const std::vector<int> starts = SegmentStarts();
    ASSERT_EQ(card.frames.size(), static_cast<size_t>(starts.back()));

    // Frames 0, 15 and 29 of a turn: the clock at 0, 500 and 967 ms. Frame 0
    // is the rest before the turn (merged with it), the others come one earlier.
    const int kTurnSamples[][2] = {{-1, 0}, {14, 500}, {28, 967}};
    for (size_t s = 0; s < std::size(kPlan); ++s) {
        const Segment& segment = kPlan[s];
        if (IsRest(segment)) {
            const Picture want = Drawn(segment.page, "none", 0);
            ASSERT_EQ(want.width, kWidth);
            ExpectShows(card.frames[starts[s]].picture, want, format,
                        "the rest on spread " + std::to_string(segment.page) + " (frame " +
                            std::to_string(starts[s]) + ")");
            continue;
        }
        for (const auto& [offset, ms] : kTurnSamples) {
            const Picture want = Drawn(segment.page, segment.turn, ms);
            ASSERT_EQ(want.width, kWidth);
            ExpectShows(card.frames[starts[s] + offset].picture, want, format,
                        std::string(segment.turn) + " turn to spread " + std::to_string(segment.page) + " at " +
                            std::to_string(ms) + " ms (frame " + std::to_string(starts[s] + offset) + ")");
        }
        // Mid-turn against the rests before and after (the last turn's next
        // rest is the first frame: the loop).
        const Picture& middle = card.frames[starts[s] + 14].picture;
        const Picture& before = card.frames[starts[s - 1]].picture;
        const Picture& after = card.frames[s + 1 < std::size(kPlan) ? starts[s + 1] : 0].picture;
        EXPECT_GT(MeanDifference(middle, before), kDifferent) << "turn to " << segment.page;
        EXPECT_GT(MeanDifference(middle, after), kDifferent) << "turn to " << segment.page;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BookshotAnimation, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

}  // namespace
