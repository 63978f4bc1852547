// bookshot --animate card.mp4 (and the GIF beside it), read back with Debian's
// ffprobe and ffmpeg as a player would: the stream a phone plays (H.264
// constrained baseline or main, level 3.1 at most, 4:2:0, 30 frames a
// second), the index before the data, the length the schedule gives, and
// frames that show the real book at their moments, against single bookshot
// frames. At the card's own size, 640 x 480, with its size limits.
//
// The video's pictures are compared in the video's own format, as video
// quality is measured: bookshot's frame made 4:2:0 by ffmpeg (not by
// bookshot's converter) against the decoded frame, every plane. The
// halving of colour that every 4:2:0 video has is not the encoder's error; in
// RGB it alone keeps this card's fine, colourful border near 30 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bookshot_support.h"

namespace {

std::string TempPath(const std::string& name) { return BookshotTempPath("bookshot_video_", name); }

const int kWidth = 640, kHeight = 480;
const std::size_t kRgbBytes = static_cast<std::size_t>(kWidth) * kHeight * 3;
const std::size_t kYuvBytes = static_cast<std::size_t>(kWidth) * kHeight * 3 / 2;  // yuv420p

// The video's schedule, at 30 frames a second: 1.5 s (45 frames) on each
// spread, each turn forward in 30 frames (frame i at the turn's clock
// round(i * 1000 / 30) ms), the last spread 3 s (90 frames). The card has
// spreads 0, 2 and 4.
const int kRestFrames = 45, kTurnFrames = 30, kEndFrames = 90;
const int kTurnStart[] = {kRestFrames, 2 * kRestFrames + kTurnFrames};  // the turns to spreads 2 and 4
const int kEndStart = 2 * kRestFrames + 2 * kTurnFrames;
const int kVideoFrames = kEndStart + kEndFrames;  // 240: 8 s

const std::size_t kMp4Limit = 2u * 1000 * 1000;
const std::size_t kGifLimit = 5u * 1000 * 1000;
const char kMark[] = "A Happy Birthday card, made by bookshot";

// A frame of kWidth x kHeight, top row first: RGB (3 bytes a pixel) or
// yuv420p (the planes Y, Cb, Cr one after the other).
struct Picture {
    std::vector<unsigned char> bytes;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A command's standard output (stderr dropped); empty when it failed.
std::string Output(const std::string& command) {
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return "";
    std::string out;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    return pclose(pipe) == 0 ? out : "";
}

// ffprobe's key=value lines of the streams and the format: "stream0.codec_name",
// "format.duration", "format.TAG:encoder", ...
std::map<std::string, std::string> Probe(const std::string& path) {
    std::map<std::string, std::string> values;
    std::istringstream lines(Output("ffprobe -v error -show_streams -show_format -of default '" + path + "'"));
    std::string line, section;
    int streams = 0;
    while (std::getline(lines, line)) {
        if (line == "[STREAM]") {
            section = "stream" + std::to_string(streams++) + ".";
        } else if (line == "[FORMAT]") {
            section = "format.";
        } else if (line.rfind("[/", 0) == 0) {
            section.clear();
        } else if (!section.empty()) {
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos) values[section + line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    values["streams"] = std::to_string(streams);
    return values;
}

// The types of the file's top-level boxes, in order.
std::vector<std::string> TopLevelBoxes(const std::string& bytes) {
    std::vector<std::string> types;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(bytes[at + i]);
        types.push_back(bytes.substr(at + 4, 4));
        if (size < 8) break;
        at += size;
    }
    if (at != bytes.size()) types.push_back("(garbage)");
    return types;
}

std::uint32_t Be32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The body of the box at a path of nested boxes ("moov/trak/mdia"), found by
// walking the boxes of each level; empty when there is none.
std::string BoxBody(const std::string& bytes, const std::string& path) {
    std::size_t begin = 0, end = bytes.size();
    std::istringstream parts(path);
    std::string type;
    while (std::getline(parts, type, '/')) {
        std::size_t at = begin;
        bool found = false;
        while (at + 8 <= end) {
            const std::uint32_t size = Be32(bytes, at);
            if (size < 8 || at + size > end) return "";
            if (bytes.compare(at + 4, 4, type) == 0) {
                begin = at + 8;
                end = at + size;
                found = true;
                break;
            }
            at += size;
        }
        if (!found) return "";
    }
    return bytes.substr(begin, end - begin);
}

// The decoded frames of a file with these numbers (0-based), as ffmpeg gives
// them in pixelFormat (rgb24 or yuv420p); the others are read and dropped.
// *count is the number of frames, -1 when ffmpeg failed.
std::map<int, Picture> DecodeFrames(const std::string& path, const char* pixelFormat, const std::vector<int>& wanted,
                                    int* count) {
    std::map<int, Picture> frames;
    *count = 0;
    const std::string command =
        "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt " + pixelFormat + " - 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return frames;
    std::vector<unsigned char> frame(std::strcmp(pixelFormat, "rgb24") == 0 ? kRgbBytes : kYuvBytes);
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) {
        for (int w : wanted) {
            if (w == *count) frames[w].bytes = frame;
        }
        ++*count;
    }
    if (pclose(pipe) != 0) *count = -1;
    return frames;
}

// A single frame drawn by bookshot at the card's size, in pixelFormat: once
// for each moment and format.
const Picture& Drawn(int page, const char* turn, int ms, const char* pixelFormat) {
    static std::map<std::string, Picture> drawn;
    const std::string key = std::to_string(page) + "_" + turn + "_" + std::to_string(ms) + "_" + pixelFormat;
    auto found = drawn.find(key);
    if (found != drawn.end()) return found->second;
    const std::string path = TempPath("frame_" + key + ".png");
    Picture picture;
    if (RunBookshot("--page " + std::to_string(page) + " --turn " + turn + " --ms " + std::to_string(ms) +
                    " --out " + path) == 0) {
        int count = 0;
        std::map<int, Picture> frames = DecodeFrames(path, pixelFormat, {0}, &count);
        if (count == 1) picture = frames[0];
    }
    std::remove(path.c_str());
    return drawn[key] = picture;
}

// The peak signal-to-noise ratio over every sample, in dB; 0 for pictures
// that cannot be compared, 99 for identical ones.
double Psnr(const Picture& a, const Picture& b) {
    if (a.bytes.size() != b.bytes.size() || a.bytes.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i) {
        const double d = static_cast<double>(a.bytes[i]) - static_cast<double>(b.bytes[i]);
        sum += d * d;
    }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.bytes.size()) / sum);
}

double MeanDifference(const Picture& a, const Picture& b) {
    if (a.bytes.size() != b.bytes.size() || a.bytes.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.bytes.size(); ++i) sum += std::abs(static_cast<int>(a.bytes[i]) - b.bytes[i]);
    return sum / static_cast<double>(a.bytes.size());
}

int TurnClock(int frame) { return (frame * 1000 + kTurnFrames / 2) / kTurnFrames; }

// The card written once for all the tests of a run.
struct Made {
    std::string path, problem, bytes;
};

const Made& Make(const char* extension) {
    static std::map<std::string, Made> made;
    auto found = made.find(extension);
    if (found != made.end()) return found->second;
    Made m;
    m.path = TempPath(std::string("card") + extension);
    const std::string log = TempPath(std::string("log") + extension);
    const int code = RunBookshot("--animate " + m.path, log);
    const std::string messages = Slurp(log);
    std::remove(log.c_str());
    if (code != 0) {
        m.problem = "bookshot exited with " + std::to_string(code) + ": " + messages;
    } else if (!messages.empty()) {
        m.problem = "a normal run printed: " + messages;  // the encoder's own chatter included
    } else {
        m.bytes = Slurp(m.path);
    }
    return made[extension] = m;
}

class BookshotVideo : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        std::remove(TempPath("card.mp4").c_str());
        std::remove(TempPath("card.gif").c_str());
    }
};

TEST_F(BookshotVideo, Mp4IsAStreamEveryPhonePlays) {
    const Made& mp4 = Make(".mp4");
    ASSERT_EQ(mp4.problem, "");
    std::map<std::string, std::string> p = Probe(mp4.path);
    EXPECT_EQ(p["streams"], "1") << "one video track, no sound";
    EXPECT_EQ(p["stream0.codec_type"], "video");
    EXPECT_EQ(p["stream0.codec_name"], "h264");
    EXPECT_TRUE(p["stream0.profile"] == "Constrained Baseline" || p["stream0.profile"] == "Main")
        << p["stream0.profile"];
    EXPECT_FALSE(p["stream0.level"].empty());
    EXPECT_LE(std::atoi(p["stream0.level"].c_str()), 31) << "level " << p["stream0.level"];
    EXPECT_EQ(p["stream0.pix_fmt"], "yuv420p");
    EXPECT_EQ(p["stream0.width"], std::to_string(kWidth));
    EXPECT_EQ(p["stream0.height"], std::to_string(kHeight));
    EXPECT_EQ(p["stream0.r_frame_rate"], "30/1");
    EXPECT_EQ(p["stream0.avg_frame_rate"], "30/1");
    EXPECT_EQ(p["stream0.nb_frames"], std::to_string(kVideoFrames));
    EXPECT_NEAR(std::atof(p["stream0.duration"].c_str()), kVideoFrames / 30.0, 0.0005);
    EXPECT_NEAR(std::atof(p["format.duration"].c_str()), kVideoFrames / 30.0, 0.0005);
    EXPECT_EQ(p["format.TAG:encoder"], kMark);
    // The index first: a player starts before the rest has arrived.
    const std::vector<std::string> boxes = TopLevelBoxes(mp4.bytes);
    EXPECT_EQ(boxes, (std::vector<std::string>{"ftyp", "moov", "mdat"}));
    EXPECT_LE(mp4.bytes.size(), kMp4Limit);
    std::printf("[ figures  ] card.mp4: %zu bytes, %d frames\n", mp4.bytes.size(), kVideoFrames);
}

// The file's tables against its data, as ffprobe reads them packet by packet:
// one packet a frame, each a thirtieth of a second after the one before, back
// to back in mdat from its first byte to the file's end, a key frame every two
// seconds and no other.
TEST_F(BookshotVideo, Mp4IndexAgreesWithTheData) {
    const Made& mp4 = Make(".mp4");
    ASSERT_EQ(mp4.problem, "");
    std::istringstream lines(Output("ffprobe -v error -select_streams v -show_packets -show_entries "
                                    "packet=pts,duration,pos,size,flags -of compact=p=0:nk=0 '" +
                                    mp4.path + "'"));
    // The first sample's place: after ftyp, moov and mdat's own header.
    std::size_t at = 0, first = 0;
    for (const std::string& type : TopLevelBoxes(mp4.bytes)) {
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(mp4.bytes[at + i]);
        if (type == "mdat") first = at + 8;
        at += size;
    }
    ASSERT_GT(first, 0u);
    std::size_t next = first;
    int packet = 0;
    std::vector<int> keys;
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> field;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '|')) {
            const std::size_t eq = part.find('=');
            if (eq != std::string::npos) field[part.substr(0, eq)] = part.substr(eq + 1);
        }
        const std::string what = "packet " + std::to_string(packet);
        EXPECT_EQ(field["pts"], std::to_string(packet * 1000)) << what << " (the track's clock: 30000 a second)";
        EXPECT_EQ(field["duration"], "1000") << what;
        EXPECT_EQ(field["pos"], std::to_string(next)) << what;
        if (field["flags"].find('K') != std::string::npos) keys.push_back(packet);
        next += std::strtoull(field["size"].c_str(), nullptr, 10);
        ++packet;
    }
    EXPECT_EQ(packet, kVideoFrames);
    EXPECT_EQ(next, mp4.bytes.size()) << "the samples end with the file";
    EXPECT_EQ(keys, (std::vector<int>{0, 60, 120, 180})) << "IDR frames in the stream";
    // The key frames the index lists (stss, 1-based), where a player seeks to.
    const std::string stss = BoxBody(mp4.bytes, "moov/trak/mdia/minf/stbl/stss");
    ASSERT_GE(stss.size(), 8u);
    std::vector<int> listed;
    for (std::size_t i = 0; i < Be32(stss, 4) && 8 + 4 * i + 4 <= stss.size(); ++i) {
        listed.push_back(static_cast<int>(Be32(stss, 8 + 4 * i)) - 1);
    }
    EXPECT_EQ(listed, keys) << "the index's key frames";
    EXPECT_EQ(Probe(mp4.path)["stream0.time_base"], "1/30000");
}

// Every frame is there and decodes; the rests, the turns' frames and the end
// show the book as bookshot draws it at that moment: close to it (35 dB and
// more), and closer to it than to the frame a thirtieth of a second earlier or
// later, so that a schedule off by one frame shows.
TEST_F(BookshotVideo, Mp4FramesShowTheBookAtTheirMoments) {
    const Made& mp4 = Make(".mp4");
    ASSERT_EQ(mp4.problem, "");
    struct Moment {
        int frame, page;
        const char* turn;
        int turnFrame;  // the frame's number in its turn; -1 for a rest
    };
    std::vector<Moment> moments = {{0, 0, "none", -1},
                                   {kRestFrames - 1, 0, "none", -1},
                                   {kTurnStart[0] + kTurnFrames, 2, "none", -1},
                                   {kTurnStart[1] - 1, 2, "none", -1},
                                   {kEndStart, 4, "none", -1},
                                   {kVideoFrames - 1, 4, "none", -1}};
    for (int t = 0; t < 2; ++t) {
        for (int i : {1, 8, 15, 22, 29}) moments.push_back({kTurnStart[t] + i, 2 + 2 * t, "forward", i});
    }
    std::vector<int> wanted;
    for (const Moment& m : moments) wanted.push_back(m.frame);
    int count = 0;
    const std::map<int, Picture> frames = DecodeFrames(mp4.path, "yuv420p", wanted, &count);
    ASSERT_EQ(count, kVideoFrames) << "every frame decodes";

    double lowest = 99;
    for (const Moment& m : moments) {
        const Picture& got = frames.at(m.frame);
        const std::string what = "frame " + std::to_string(m.frame);
        if (m.turnFrame < 0) {
            const double psnr = Psnr(got, Drawn(m.page, "none", 0, "yuv420p"));
            EXPECT_GE(psnr, 35.0) << what << ": the rest on spread " << m.page;
            lowest = std::min(lowest, psnr);
            continue;
        }
        const double here = Psnr(got, Drawn(m.page, m.turn, TurnClock(m.turnFrame), "yuv420p"));
        const double before = Psnr(got, Drawn(m.page, m.turn, TurnClock(m.turnFrame - 1), "yuv420p"));
        const double after = Psnr(got, Drawn(m.page, m.turn, TurnClock(m.turnFrame + 1), "yuv420p"));
        EXPECT_GE(here, 35.0) << what << ": turn frame " << m.turnFrame << " to spread " << m.page;
        EXPECT_GT(here, before) << what << " shows the moment a frame earlier";
        EXPECT_GT(here, after) << what << " shows the moment a frame later";
        lowest = std::min(lowest, here);
    }
    std::printf("[ figures  ] card.mp4: lowest PSNR of the frames checked %.1f dB\n", lowest);
}

// The GIF for mail: the animation bookshot writes, at the card's size within
// its limit, marked as a card made before, and read by ffmpeg as well as
// giflib reads it (the frames against the drawing: bookshot_animate_test).
TEST_F(BookshotVideo, GifIsTheCardForMail) {
    const Made& gif = Make(".gif");
    ASSERT_EQ(gif.problem, "");
    std::map<std::string, std::string> p = Probe(gif.path);
    EXPECT_EQ(p["stream0.codec_name"], "gif");
    EXPECT_EQ(p["stream0.width"], std::to_string(kWidth));
    EXPECT_EQ(p["stream0.height"], std::to_string(kHeight));
    // 4 rests of 1.5 s and 4 turns of a second: forward and back, looping.
    EXPECT_NEAR(std::atof(p["format.duration"].c_str()), 10.0, 0.01);
    EXPECT_LE(gif.bytes.size(), kGifLimit);
    EXPECT_NE(gif.bytes.find(kMark), std::string::npos) << "the GIF's comment";
    int count = 0;
    const std::map<int, Picture> frames = DecodeFrames(gif.path, "rgb24", {0}, &count);
    ASSERT_GT(count, 0);
    EXPECT_LE(MeanDifference(frames.at(0), Drawn(0, "none", 0, "rgb24")), 6.0) << "the opening spread, in 256 colours";
    std::printf("[ figures  ] card.gif: %zu bytes\n", gif.bytes.size());
}

// What a video cannot be: the arguments refused before any work, and nothing
// left behind.
const ArgumentCase kArguments[] = {
    {"odd_width", "--size 41x30 --animate OUT.mp4", 1},
    {"odd_height", "--size 40x31 --animate OUT.mp4", 1},
    {"past_level_3_1", "--size 1282x720 --animate OUT.mp4", 1},
    {"unwritable", "--animate /nonexistent-folder/card.mp4", 1},
    {"with_page", "--page 2 --animate OUT.mp4", 2},
    {"uppercase", "--size 40x30 --animate OUT.MP4", 0},
    {"level_3_1_at_most", "--size 1280x720 --animate OUT.mp4", 0},
};

class BookshotVideoArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(BookshotVideoArguments, ExitCode) {
    const ArgumentCase& c = GetParam();
    std::string arguments = c.arguments;
    std::string path;
    const std::size_t at = arguments.find("OUT");
    if (at != std::string::npos) {
        path = TempPath(c.name) + arguments.substr(at + 3);
        arguments.replace(at, std::string::npos, path);
    }
    EXPECT_EQ(RunBookshot(arguments), c.exitCode) << arguments;
    if (!path.empty()) {
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.exitCode == 0) << path;
        if (c.exitCode == 0) {
            std::map<std::string, std::string> p = Probe(path);
            EXPECT_EQ(p["stream0.codec_name"], "h264") << path;
            EXPECT_LE(std::atoi(p["stream0.level"].c_str()), 31) << path;
        }
        std::remove(path.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BookshotVideoArguments, ::testing::ValuesIn(kArguments),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

}  // namespace
