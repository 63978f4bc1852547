// decode_test.cpp - every format the loader accepts, decoded against the known
// pixels of the fixtures in tests/data (made by tests/data/make_fixtures.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "generated_pictures.h"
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

// ---------------------------------------------------------------------------
// TIFF layouts: the picture comes out the same whether libtiff reads it whole
// or in bands of strips or tile rows, for each orientation a file may declare.
// 300 rows, so that a file of small strips or tiles is read in several bands.
// ---------------------------------------------------------------------------

constexpr int kLayoutWidth = 5, kLayoutHeight = 300;

// The colour of file pixel (column c, row r), rows in file order.
Rgb FileColour(int c, int r) { return Rgb{c * 50, r & 255, (r >> 8) * 100 + c + 1}; }

void FillFileRow(int r, unsigned char* row, int width) {
    for (int c = 0; c < width; ++c) {
        const Rgb colour = FileColour(c, r);
        row[c * 3] = static_cast<unsigned char>(colour.r);
        row[c * 3 + 1] = static_cast<unsigned char>(colour.g);
        row[c * 3 + 2] = static_cast<unsigned char>(colour.b);
    }
}

struct TiffLayoutCase {
    const char* name;
    picturegen::TiffLayout layout;  // its orientation is set by the orientation case
};

struct OrientationCase {
    const char* name;
    int orientation;
    bool mirrored;  // file column 0 is the picture's right edge
    bool topFirst;  // file row 0 is the picture's top row
};

// Names the cases in test output instead of dumping their bytes.
void PrintTo(const TiffLayoutCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }

const TiffLayoutCase kTiffLayouts[] = {
    {"OneRowStripsDeflate", {1, 0, 0, COMPRESSION_ADOBE_DEFLATE}},
    {"SevenRowStrips", {7, 0, 0, COMPRESSION_NONE}},
    {"OneStripDeflate", {kLayoutHeight, 0, 0, COMPRESSION_ADOBE_DEFLATE}},
    {"Tiles16", {0, 16, 0, COMPRESSION_NONE}},
};

const OrientationCase kOrientations[] = {
    {"TopLeft", ORIENTATION_TOPLEFT, false, true},
    {"TopRight", ORIENTATION_TOPRIGHT, true, true},
    {"BottomRight", ORIENTATION_BOTRIGHT, true, false},
    {"BottomLeft", ORIENTATION_BOTLEFT, false, false},
};

class TiffLayouts : public testing::TestWithParam<std::tuple<TiffLayoutCase, OrientationCase>> {};

TEST_P(TiffLayouts, EveryPixelLandsWhereItsOrientationSays) {
    const TiffLayoutCase& layoutCase = std::get<0>(GetParam());
    const OrientationCase& orientation = std::get<1>(GetParam());
    picturegen::TiffLayout layout = layoutCase.layout;
    layout.orientation = orientation.orientation;
    const picturegen::Bytes file = picturegen::WriteTiff(kLayoutWidth, kLayoutHeight, layout, FillFileRow);
    ASSERT_FALSE(file.empty());
    ScratchDir dir;
    const std::string path = dir.Put("layout.tif", file);
    std::string debug;
    RecordHolder image(LoadCapturing(&debug, path.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 0, nullptr));
    ASSERT_NE(image.get(), nullptr) << debug;
    ASSERT_EQ(image->width, kLayoutWidth);
    ASSERT_EQ(image->height, kLayoutHeight);
    int wrong = 0;
    for (int y = 0; y < kLayoutHeight && wrong < 10; ++y) {
        for (int x = 0; x < kLayoutWidth && wrong < 10; ++x) {
            const int c = orientation.mirrored ? kLayoutWidth - 1 - x : x;
            const int r = orientation.topFirst ? kLayoutHeight - 1 - y : y;
            const Rgb got = PixelAt(image.get(), x, y);
            if (!(got == FileColour(c, r))) {
                ++wrong;
                ADD_FAILURE() << "pixel (" << x << ", " << y << " from the bottom) is " << got << ", want file pixel ("
                              << c << ", " << r << ") " << FileColour(c, r);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    StripsTilesAndOrientations, TiffLayouts, testing::Combine(testing::ValuesIn(kTiffLayouts), testing::ValuesIn(kOrientations)),
    [](const testing::TestParamInfo<std::tuple<TiffLayoutCase, OrientationCase>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The intact versions of the damaged files the failure tables refuse: so a
// refusal there is the damage, not a file these helpers cannot make.
TEST(GeneratedPictures, IntactVersionsOfTheDamagedFilesDecode) {
    const picturegen::Bytes jpeg = picturegen::EncodeJpeg(96, 64, [](int y, unsigned char* row, int width) {
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<unsigned char>(x * 37 + y * 11);
            row[x * 3 + 1] = static_cast<unsigned char>((x ^ y) * 9);
            row[x * 3 + 2] = static_cast<unsigned char>(x * y);
        }
    });
    picturegen::Bytes raw(8 * 3 * 2, 200);
    const picturegen::Bytes tiff = picturegen::TiffFromStrips(8, 300, 2, 8, {picturegen::Deflate(raw)});
    ScratchDir dir;
    struct {
        const char* name;
        const picturegen::Bytes& bytes;
        int width, height;
    } files[] = {{"detail.jpg", jpeg, 96, 64}, {"strips.tif", tiff, 8, 300}};
    for (const auto& f : files) {
        const std::string path = dir.Put(f.name, f.bytes);
        std::string debug;
        RecordHolder image(LoadCapturing(&debug, path.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 0, nullptr));
        ASSERT_NE(image.get(), nullptr) << f.name << ": " << debug;
        EXPECT_EQ(image->width, f.width) << f.name;
        EXPECT_EQ(image->height, f.height) << f.name;
    }
}

// A camera's 48-megapixel photo (8000 x 6000) is well inside the limit and
// decodes whole: red grows to the right, green towards the bottom.
TEST(LargePicture, FortyEightMegapixelPhotoDecodes) {
    constexpr int kWidth = 8000, kHeight = 6000;
    const picturegen::Bytes jpeg = picturegen::EncodeJpeg(kWidth, kHeight, [](int y, unsigned char* row, int width) {
        const unsigned char green = static_cast<unsigned char>(y * 255 / (kHeight - 1));
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<unsigned char>(x * 255 / (kWidth - 1));
            row[x * 3 + 1] = green;
            row[x * 3 + 2] = 128;
        }
    });
    ASSERT_FALSE(jpeg.empty());
    ScratchDir dir;
    const std::string path = dir.Put("photo.jpg", jpeg);
    std::string debug;
    RecordHolder image(LoadCapturing(&debug, path.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 0, nullptr));
    ASSERT_NE(image.get(), nullptr) << debug;
    EXPECT_EQ(debug, "");
    ASSERT_EQ(image->width, kWidth);
    ASSERT_EQ(image->height, kHeight);
    const struct {
        int x, yBottom;
    } samples[] = {{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 3}};
    for (const auto& s : samples) {
        const int yTop = kHeight - 1 - s.yBottom;
        const Rgb want{s.x * 255 / (kWidth - 1), yTop * 255 / (kHeight - 1), 128};
        const Rgb got = PixelAt(image.get(), s.x, s.yBottom);
        EXPECT_LE(std::abs(got.r - want.r), 6) << "at " << s.x << ", " << s.yBottom << ": " << got << " want " << want;
        EXPECT_LE(std::abs(got.g - want.g), 6) << "at " << s.x << ", " << s.yBottom << ": " << got << " want " << want;
        EXPECT_LE(std::abs(got.b - want.b), 6) << "at " << s.x << ", " << s.yBottom << ": " << got << " want " << want;
    }
}

}  // namespace
