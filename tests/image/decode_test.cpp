// decode_test.cpp - every format the loader accepts, decoded against the known
// pixels of the fixtures in tests/data (made by tests/data/make_fixtures.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "image/image_loader.h"
#include "test_support.h"

using namespace imagetest;

namespace {

// The 8 x 2 one-bit picture: top row white/black alternating, bottom row four
// white then four black.
Rgb OneBitTop(int x, int yTop) {
    bool white = yTop == 0 ? (x % 2 == 0) : (x < 4);
    return white ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

Rgb GreyTop(int x, int yTop) {
    int v = 20 * x + 70 * yTop + 5;
    return Rgb{v, v, v};
}

// 16 x 16 ramp: red 16 x, green 16 y (from the top), blue 255 - 8 x - 4 y.
Rgb RampTop(int x, int yTop) { return Rgb{(x * 16) & 255, (yTop * 16) & 255, (255 - x * 8 - yTop * 4) & 255}; }

// 16 x 16 JPEG quadrants: top-left red, top-right green, bottom-left blue,
// bottom-right yellow.
Rgb QuadsTop(int x, int yTop) {
    static const Rgb kQuads[4] = {{230, 30, 30}, {30, 200, 60}, {30, 60, 220}, {240, 220, 40}};
    return kQuads[(yTop / 8) * 2 + x / 8];
}

Rgb GreyQuadsTop(int x, int yTop) {
    static const int kLevels[4] = {30, 90, 160, 230};
    int v = kLevels[(yTop / 8) * 2 + x / 8];
    return Rgb{v, v, v};
}

struct DecodeCase {
    const char* name;
    const char* file;
    int width, height;
    Rgb (*expectedTop)(int x, int yTop);
    int tolerance;  // 0 for lossless formats
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

const DecodeCase kDecodeCases[] = {
    {"PngRgbWithGammaChunkIgnored", "rgb_gamma.png", 5, 3, PatternTop, 0},
    {"PngPalette4Bit", "palette4.png", 5, 3, PatternTop, 0},
    {"PngPaletteWithTransparencyKeepsStoredColour", "palette_trns.png", 5, 3, PatternTop, 0},
    {"PngRgbaKeepsStoredColour", "rgba.png", 5, 3, PatternTop, 0},
    {"Png16BitReducedTo8", "rgb16.png", 5, 3, PatternTop, 0},
    {"PngGrey8Bit", "grey.png", 5, 3, GreyTop, 0},
    {"PngGreyAlpha", "grey_alpha.png", 5, 3, GreyTop, 0},
    {"PngGrey1Bit", "grey1.png", 8, 2, OneBitTop, 0},
    {"PngInterlaced", "interlaced.png", 16, 16, RampTop, 0},
    {"JpegBaseline", "baseline.jpg", 16, 16, QuadsTop, 10},
    {"JpegProgressive", "progressive.jpg", 16, 16, QuadsTop, 10},
    {"JpegGrey", "grey.jpg", 16, 16, GreyQuadsTop, 6},
    {"JpegCmyk", "cmyk.jpg", 16, 16, QuadsTop, 12},
    {"TiffFirstOfTwoPages", "two_pages.tif", 5, 3, PatternTop, 0},
    {"TiffDeflate", "deflate.tif", 5, 3, PatternTop, 0},
    {"TiffPalette", "palette.tif", 5, 3, PatternTop, 0},
    {"Bmp24BitPaddedRows", "bmp24.bmp", 5, 3, PatternTop, 0},
    {"Bmp24BitTopDown", "top_down.bmp", 5, 3, PatternTop, 0},
    {"Bmp8BitPalette", "bmp8.bmp", 5, 3, PatternTop, 0},
    {"Bmp8BitRle", "rle8.bmp", 5, 3, PatternTop, 0},
    {"Bmp1Bit", "bmp1.bmp", 8, 2, OneBitTop, 0},
    {"Bmp32BitAlphaKeepsStoredColour", "bmp32_alpha.bmp", 5, 3, PatternTop, 0},
};

class DecodeFixture : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFixture, DecodesKnownPixelsBottomRowFirst) {
    const DecodeCase& c = GetParam();
    const std::string path = DataPath(c.file);
    std::string debug;
    RecordHolder image(LoadCapturing(&debug, path.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 0, nullptr));
    ASSERT_NE(image.get(), nullptr) << c.file << ": " << debug;
    EXPECT_EQ(debug, "");
    ASSERT_EQ(image->width, c.width);
    ASSERT_EQ(image->height, c.height);
    for (int yTop = 0; yTop < c.height; ++yTop) {
        for (int x = 0; x < c.width; ++x) {
            // Row 0 of the record is the picture's bottom row.
            const Rgb got = PixelAt(image.get(), x, c.height - 1 - yTop);
            const Rgb want = c.expectedTop(x, yTop);
            if (c.tolerance == 0) {
                EXPECT_EQ(got, want) << c.file << " at x " << x << ", row " << yTop << " from the top";
            } else {
                EXPECT_LE(std::abs(got.r - want.r), c.tolerance) << c.file << " x " << x << " top row " << yTop;
                EXPECT_LE(std::abs(got.g - want.g), c.tolerance) << c.file << " x " << x << " top row " << yTop;
                EXPECT_LE(std::abs(got.b - want.b), c.tolerance) << c.file << " x " << x << " top row " << yTop;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeFixture, testing::ValuesIn(kDecodeCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

}  // namespace
