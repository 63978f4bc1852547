// resample_test.cpp - the card maker's resampler: area average when shrinking,
// linear between pixel centres when enlarging, row order kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/common/resample.h"

namespace {

using Pixels = std::vector<unsigned char>;

Pixels Uniform(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    Pixels p(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < p.size(); i += 3) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
    }
    return p;
}

// A grey picture with a value per pixel, from a function of (x, y).
template <typename F>
Pixels Grey(int width, int height, F value) {
    Pixels p(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char v = static_cast<unsigned char>(value(x, y));
            for (int c = 0; c < 3; ++c) p[(static_cast<std::size_t>(y) * width + x) * 3 + c] = v;
        }
    }
    return p;
}

Pixels Resampled(const Pixels& in, int width, int height, int newWidth, int newHeight) {
    Pixels out(static_cast<std::size_t>(newWidth) * newHeight * 3, 7);
    EXPECT_TRUE(ResampleRgb(in.data(), width, height, out.data(), newWidth, newHeight));
    return out;
}

// The red channel of each pixel of a row, as a list.
std::vector<int> RedRow(const Pixels& p, int width, int y) {
    std::vector<int> row;
    for (int x = 0; x < width; ++x) row.push_back(p[(static_cast<std::size_t>(y) * width + x) * 3]);
    return row;
}

TEST(Resample, TheSameSizeGivesThePictureBack) {
    const Pixels in = Grey(13, 7, [](int x, int y) { return (x * 37 + y * 91) % 256; });
    EXPECT_EQ(Resampled(in, 13, 7, 13, 7), in);
}

TEST(Resample, AFlatColourStaysExactlyThatColourAtAnyRatio) {
    struct {
        const char* name;
        int width, height, newWidth, newHeight;
    } cases[] = {
        {"shrink by an odd ratio", 97, 41, 13, 6},
        {"enlarge by an odd ratio", 3, 2, 31, 17},
        {"shrink one way, enlarge the other", 50, 3, 7, 40},
        {"down to one pixel", 40, 30, 1, 1},
        {"a 4000 x 3000 border to the card", 4000, 30, 640, 5},
    };
    for (const auto& c : cases) {
        const Pixels in = Uniform(c.width, c.height, 201, 17, 96);
        EXPECT_EQ(Resampled(in, c.width, c.height, c.newWidth, c.newHeight),
                  Uniform(c.newWidth, c.newHeight, 201, 17, 96))
            << c.name;
    }
}

TEST(Resample, ShrinkingAveragesTheAreaEachPixelCovers) {
    // Halving: each new pixel is the rounded mean of its 2 x 2 block.
    const Pixels in = Grey(4, 2, [](int x, int y) { return x * 50 + y * 11; });
    // Blocks: {0, 50, 11, 61} -> 30.5 -> 31; {100, 150, 111, 161} -> 130.5 -> 131.
    EXPECT_EQ(RedRow(Resampled(in, 4, 2, 2, 1), 2, 0), (std::vector<int>{31, 131}));

    // A one-pixel line shrunk four times is a quarter as bright where it was,
    // not dropped and not kept whole (as picking single pixels would do).
    const Pixels line = Grey(8, 1, [](int x, int) { return x == 5 ? 255 : 0; });
    EXPECT_EQ(RedRow(Resampled(line, 8, 1, 2, 1), 2, 0), (std::vector<int>{0, 64}));

    // Five to two: each new pixel covers 2.5 source pixels, the middle one half.
    const Pixels five = Grey(5, 1, [](int x, int) { return std::vector<int>{10, 20, 100, 200, 250}[x]; });
    // (10 + 20 + 50) / 2.5 = 32; (50 + 200 + 250) / 2.5 = 200.
    EXPECT_EQ(RedRow(Resampled(five, 5, 1, 2, 1), 2, 0), (std::vector<int>{32, 200}));
}

TEST(Resample, EnlargingInterpolatesBetweenPixelCentresAndHoldsTheEdges) {
    // Two pixels to eight: new centres at source x = -0.375, -0.125, 0.125 ...
    const Pixels two = Grey(2, 1, [](int x, int) { return x == 0 ? 0 : 255; });
    EXPECT_EQ(RedRow(Resampled(two, 2, 1, 8, 1), 8, 0), (std::vector<int>{0, 0, 32, 96, 159, 223, 255, 255}));
    // Down the rows as well.
    const Pixels column = Grey(1, 2, [](int, int y) { return y == 0 ? 0 : 255; });
    const Pixels tall = Resampled(column, 1, 2, 1, 8);
    std::vector<int> values;
    for (int y = 0; y < 8; ++y) values.push_back(tall[static_cast<std::size_t>(y) * 3]);
    EXPECT_EQ(values, (std::vector<int>{0, 0, 32, 96, 159, 223, 255, 255}));
}

TEST(Resample, ChannelsAndRowOrderAreKept) {
    // First row in memory red, the rest blue: after shrinking, the first row is
    // still the reddest and the last pure blue.
    Pixels in = Uniform(6, 6, 0, 0, 255);
    for (int x = 0; x < 6; ++x) {
        in[x * 3] = 255;
        in[x * 3 + 2] = 0;
    }
    const Pixels out = Resampled(in, 6, 6, 3, 3);
    EXPECT_EQ(out[0], 128);  // 2 red rows of 6 over 2 rows: half red ...
    EXPECT_EQ(out[2], 128);  // ... and half blue
    EXPECT_EQ(out[1], 0);
    const std::size_t last = (2 * 3 + 2) * 3;
    EXPECT_EQ(out[last], 0);
    EXPECT_EQ(out[last + 2], 255);
}

TEST(Resample, RefusesSizesItCannotMakeAndLeavesTheOutputAlone) {
    const Pixels in = Uniform(4, 4, 1, 2, 3);
    Pixels out(48, 9);
    struct {
        const char* name;
        const unsigned char* in;
        int width, height, newWidth, newHeight;
    } cases[] = {
        {"no source", nullptr, 4, 4, 4, 4},        {"zero new width", in.data(), 4, 4, 0, 4},
        {"negative new height", in.data(), 4, 4, 4, -1}, {"zero source width", in.data(), 0, 4, 4, 4},
        {"over 2^28 pixels", in.data(), 4, 4, 1 << 15, 1 << 14},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ResampleRgb(c.in, c.width, c.height, out.data(), c.newWidth, c.newHeight)) << c.name;
        EXPECT_EQ(out, Pixels(48, 9)) << c.name;
    }
}

}  // namespace
