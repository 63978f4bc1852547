// mp4_file: the descriptions it cannot make a file of are refused with a
// message, before any byte is written; the one it can gives ftyp, moov and
// mdat's header, mdat's size counting the samples that follow.
#include "tools/bookshot/mp4_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks BuildMp4Header from both sides, starting from one valid description of three samples. The
// refusal test copies that description, spoils one property per case and looks for a fragment of
// the expected message. The success test leaves it intact and walks the returned bytes box by box,
// using each big-endian size to find the next box.
Mp4Video Good() {
    Mp4Video v;
    v.width = 640;
    v.height = 480;
    v.timescale = 30000;
    v.sampleDuration = 1000;
    v.sps = {0x67, 0x42, 0xC0, 0x1F, 0x8C};
    v.pps = {0x68, 0xCE, 0x3C, 0x80};
    v.sampleSizes = {100, 20, 30};
    v.syncSamples = {1};
    v.tool = "a tool";
    return v;
}

// Each byte is widened before its shift, since a plain promotion to int would push a high first
// byte into the sign bit. Indexing is unchecked, so at + 3 must lie inside b.
std::uint32_t Be32(const std::vector<unsigned char>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

struct Refused {
    const char* name;
    std::function<void(Mp4Video*)> spoil;
    const char* message;
};

TEST(Mp4File, RefusesWhatCannotBeAFile) {
    // Sync sample numbers count from 1, so 4 is past the end of three samples. The last case's
    // sizes add up to 4,294,967,310, just 15 above the 32-bit maximum.
    const Refused cases[] = {
        {"no size", [](Mp4Video* v) { v->width = 0; }, "no picture size"},
        {"no frame rate", [](Mp4Video* v) { v->sampleDuration = 0; }, "no frame rate"},
        {"no samples", [](Mp4Video* v) { v->sampleSizes.clear(); }, "no frames"},
        {"no SPS", [](Mp4Video* v) { v->sps.clear(); }, "no usable SPS and PPS"},
        {"no PPS", [](Mp4Video* v) { v->pps.clear(); }, "no usable SPS and PPS"},
        {"no key frame first", [](Mp4Video* v) { v->syncSamples = {2}; }, "does not begin with a key frame"},
        {"key frames out of order", [](Mp4Video* v) { v->syncSamples = {1, 3, 2}; }, "out of order"},
        {"a key frame past the end", [](Mp4Video* v) { v->syncSamples = {1, 4}; }, "out of order"},
        {"past 32-bit offsets", [](Mp4Video* v) { v->sampleSizes = {0x7FFFFFFF, 0x7FFFFFFF, 0x10}; },
         "too long for an MP4 file"},
    };
    for (const Refused& c : cases) {
        // A fresh copy per case keeps one spoiled field from causing the next refusal.
        Mp4Video v = Good();
        c.spoil(&v);
        std::vector<unsigned char> header;
        std::string error;
        EXPECT_FALSE(BuildMp4Header(v, &header, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(header.empty()) << c.name;
    }
}

TEST(Mp4File, TheHeaderEndsWithMdatCountingTheSamples) {
    std::vector<unsigned char> header;
    std::string error;
    ASSERT_TRUE(BuildMp4Header(Good(), &header, &error)) << error;
    ASSERT_GT(header.size(), 16u);
    EXPECT_EQ(std::string(header.begin() + 4, header.begin() + 8), "ftyp");
    const std::uint32_t ftyp = Be32(header, 0);
    EXPECT_EQ(std::string(header.begin() + ftyp + 4, header.begin() + ftyp + 8), "moov");
    const std::uint32_t moov = Be32(header, ftyp);
    // With both sizes confirmed, mdat's size field must start 8 bytes before the end.
    ASSERT_EQ(ftyp + moov + 8, header.size()) << "ftyp, moov, then mdat's header, nothing else";
    EXPECT_EQ(std::string(header.end() - 4, header.end()), "mdat");
    // The expected size is 158: 8 header bytes plus 150 sample bytes that are not in this buffer.
    EXPECT_EQ(Be32(header, header.size() - 8), 8u + 100 + 20 + 30);
}

}  // namespace
