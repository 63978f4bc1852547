// loader_test.cpp - LoadImageRgb's choice of format, its failures and their
// messages, the box and fit, the resampling, and the size limits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image_kit.h"
#include "image/image_loader.h"
#include "generated_pictures.h"
#include "resources/resources.h"
#include "test_support.h"

using namespace imagetest;

namespace {

constexpr std::uint32_t kOwn = 0xFFFFFFFFu;  // -1: the picture's own edge
const char* const kUnsupported = "Error: unsupported image extension";
const char* const kResourceFailed = "Error opening resource file with CxImage\n";
const char* const kFileFailed = "Error opening file with CxImage\n";

// A resource type given by number (the platform's MAKEINTRESOURCE shape).
const char* IntegerType(std::uint16_t number) { return IntegerResourceType(number); }

// A test's own resource table, put in for the test and taken out after it.
class ResourceTableFixture : public testing::Test {
protected:
    void TearDown() override {
        SetResourceTable(nullptr, 0);
        KitSetPixelLimit(0);
    }
    void Install(std::vector<EmbeddedResource> table) {
        table_ = std::move(table);
        SetResourceTable(table_.data(), table_.size());
    }
    std::vector<EmbeddedResource> table_;
};

// ---------------------------------------------------------------------------
// Choice of format
// ---------------------------------------------------------------------------

struct FormatCase {
    const char* name;
    const char* fixture;      // file from tests/data; null for none
    const char* fileName;     // its name in the scratch folder (may hold a sub-folder)
    const char* resourceType; // non-null: load it as resource 600 of this type
    bool decodes;             // true: a 5 x 3 or 16 x 16 picture comes back
    const char* message;      // debug output when it does not
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

const FormatCase kFormatCases[] = {
    {"ResourceTypeUpperCase", "rgb_gamma.png", nullptr, "PNG", true, ""},
    {"ResourceTypeMixedCase", "rgb_gamma.png", nullptr, "Png", true, ""},
    {"ResourceTypeLowerCase", "rgb_gamma.png", nullptr, "png", true, ""},
    {"ResourceTypeJpgNamesJpeg", "baseline.jpg", nullptr, "JPG", true, ""},
    {"ResourceTypeTiff", "two_pages.tif", nullptr, "tiff", true, ""},
    {"ResourceTypeBmp", "bmp24.bmp", nullptr, "BMP", true, ""},
    {"FileUpperCaseJpegExtension", "baseline.jpg", "photo.JPEG", nullptr, true, ""},
    {"FileLastDotWins", "rgb_gamma.png", "archive.tar.png", nullptr, true, ""},
    {"FileWithoutDotIsBmp", "bmp24.bmp", "picture", nullptr, true, ""},
    {"FileTifExtension", "deflate.tif", "scan.Tif", nullptr, true, ""},
    {"FileBmpExtension", "bmp8.bmp", "icon.bmp", nullptr, true, ""},
    {"FileWithoutDotHoldingPngFailsAsBmp", "rgb_gamma.png", "picture", nullptr, false, kFileFailed},
    {"PngBytesNamedJpg", "rgb_gamma.png", "photo.jpg", nullptr, false, kFileFailed},
    {"DotInFolderNameIsRefused", "bmp24.bmp", "album.d/picture", nullptr, false, kUnsupported},
    {"GifIsRefused", "rgb_gamma.png", "animation.gif", nullptr, false, kUnsupported},
    {"TrailingDotIsRefused", "rgb_gamma.png", "photo.", nullptr, false, kUnsupported},
    {"ExtensionMustMatchWhole", "rgb_gamma.png", "photo.pngx", nullptr, false, kUnsupported},
    {"ResourceTypeGifIsRefused", "rgb_gamma.png", nullptr, "GIF", false, kUnsupported},
    {"ResourceTypeEmptyIsRefused", "rgb_gamma.png", nullptr, "", false, kUnsupported},
};

class FormatChoice : public ResourceTableFixture, public testing::WithParamInterface<FormatCase> {};

TEST_P(FormatChoice, PicksTheDecoderFromTheDesignator) {
    const FormatCase& c = GetParam();
    std::vector<unsigned char> bytes = ReadBytes(DataPath(c.fixture));
    ASSERT_FALSE(bytes.empty());
    std::string debug;
    RgbImage* loaded = nullptr;
    ScratchDir dir;
    if (c.resourceType != nullptr) {
        Install({{600, c.resourceType, bytes.data(), bytes.size()}});
        loaded = LoadCapturing(&debug, nullptr, kOwn, kOwn, 600, c.resourceType);
    } else {
        std::string name = c.fileName;
        std::size_t slash = name.find('/');
        if (slash != std::string::npos) {
            ASSERT_EQ(mkdir((dir.path() + "/" + name.substr(0, slash)).c_str(), 0700), 0);
        }
        std::string path = dir.Put(name, bytes);
        loaded = LoadCapturing(&debug, path.c_str(), kOwn, kOwn, 0, nullptr);
    }
    RecordHolder image(loaded);
    if (c.decodes) {
        ASSERT_NE(image.get(), nullptr) << debug;
        EXPECT_EQ(debug, "");
        EXPECT_GT(image->width, 0);
    } else {
        EXPECT_EQ(image.get(), nullptr);
        EXPECT_EQ(debug, c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Designators, FormatChoice, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(ResourceTableFixture, IntegerResourceTypesOneAndTwoAreBmpOthersAreRefused) {
    std::vector<unsigned char> bmp = ReadBytes(DataPath("bmp24.bmp"));
    ASSERT_FALSE(bmp.empty());
    Install({{601, IntegerType(2), bmp.data(), bmp.size()}, {602, IntegerType(1), bmp.data(), bmp.size()},
             {603, IntegerType(5), bmp.data(), bmp.size()}});
    std::string debug;
    RecordHolder bitmap(LoadCapturing(&debug, nullptr, kOwn, kOwn, 601, IntegerType(2)));
    ASSERT_NE(bitmap.get(), nullptr) << debug;
    EXPECT_EQ(PixelAt(bitmap.get(), 0, 2), PatternTop(0, 0));
    RecordHolder one(LoadCapturing(&debug, nullptr, kOwn, kOwn, 602, IntegerType(1)));
    EXPECT_NE(one.get(), nullptr) << debug;
    RecordHolder five(LoadCapturing(&debug, nullptr, kOwn, kOwn, 603, IntegerType(5)));
    EXPECT_EQ(five.get(), nullptr);
    EXPECT_EQ(debug, kUnsupported);
}

// ---------------------------------------------------------------------------
// Failures: each returns null with exactly its one message and no library noise
// ---------------------------------------------------------------------------

struct FileFailureCase {
    const char* name;
    const char* fixture;  // from tests/data, or null for the special paths below
    const char* special;  // "missing", "folder", "empty", "null", or the name of a generated file
    picturegen::Bytes (*make)();  // makes the generated file's bytes
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FileFailureCase& c, std::ostream* os) { *os << c.name; }

// A 96 x 64 JPEG with detail everywhere, so its scan data is long.
picturegen::Bytes DetailedJpeg() {
    return picturegen::EncodeJpeg(96, 64, [](int y, unsigned char* row, int width) {
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<unsigned char>(x * 37 + y * 11);
            row[x * 3 + 1] = static_cast<unsigned char>((x ^ y) * 9);
            row[x * 3 + 2] = static_cast<unsigned char>(x * y);
        }
    });
}

// A deflate TIFF of 8 x 300 in strips of `rowsPerStrip` rows, with the data of
// strip `damaged` overwritten (its length kept): libtiff cannot inflate it.
picturegen::Bytes TiffWithStripOverwritten(std::uint32_t rowsPerStrip, std::uint32_t damaged) {
    const std::uint32_t width = 8, height = 300;
    std::vector<picturegen::Bytes> strips;
    for (std::uint32_t first = 0; first < height; first += rowsPerStrip) {
        const std::uint32_t rows = std::min(rowsPerStrip, height - first);
        picturegen::Bytes raw(static_cast<std::size_t>(width) * 3 * rows);
        for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(i * 7 + first);
        strips.push_back(picturegen::Deflate(raw));
    }
    std::fill(strips[damaged].begin(), strips[damaged].end(), 0xA5);
    return picturegen::TiffFromStrips(width, height, rowsPerStrip, 8, strips);
}

const FileFailureCase kFileFailures[] = {
    {"MissingFile", nullptr, "missing", nullptr},
    {"FolderNamedLikeAPicture", nullptr, "folder", nullptr},
    {"EmptyFile", nullptr, "empty", nullptr},
    {"NullPathReadsAsBmpAndFails", nullptr, "null", nullptr},
    {"TextPretendingToBePng", "not_an_image.png", nullptr, nullptr},
    {"PngCutShort", "truncated.png", nullptr, nullptr},
    {"PngChecksumWrong", "bad_crc.png", nullptr, nullptr},
    {"PngHeaderClaimsBeyondLimit", "huge_header.png", nullptr, nullptr},
    // 44 bytes each: a chunk whose length says 2 GiB, which libpng would
    // otherwise allocate (and clear) before finding the data is not there.
    {"PngTextChunkOf2GiB", nullptr, "text.png", [] { return picturegen::PngWithHugeChunk("tEXt"); }},
    {"PngCompressedTextChunkOf2GiB", nullptr, "ztext.png", [] { return picturegen::PngWithHugeChunk("zTXt"); }},
    {"PngInternationalTextChunkOf2GiB", nullptr, "itext.png", [] { return picturegen::PngWithHugeChunk("iTXt"); }},
    {"PngColourProfileChunkOf2GiB", nullptr, "iccp.png", [] { return picturegen::PngWithHugeChunk("iCCP"); }},
    {"PngSuggestedPaletteChunkOf2GiB", nullptr, "splt.png", [] { return picturegen::PngWithHugeChunk("sPLT"); }},
    {"PngUnknownChunkOf2GiB", nullptr, "unknown.png", [] { return picturegen::PngWithHugeChunk("abCd"); }},
    {"JpegCutShort", "truncated.jpg", nullptr, nullptr},
    {"JpegProgressiveClaimingGigabytes", "huge_progressive.jpg", nullptr, nullptr},
    // Cut inside the scan, libjpeg would fill the rest with grey and succeed.
    {"JpegCutInsideItsScan", nullptr, "cut.jpg", [] { return picturegen::JpegCutInsideScan(DetailedJpeg(), false); }},
    {"JpegCutInsideItsScanWithEndMarker", nullptr, "cut_end.jpg",
     [] { return picturegen::JpegCutInsideScan(DetailedJpeg(), true); }},
    // A few hundred bytes whose frame says 8000 x 8000 (within the pixel limit):
    // the scan ends at once, which is damage, not a grey picture.
    {"JpegFrameClaiming8000x8000", nullptr, "claims.jpg",
     [] { return picturegen::JpegClaimingSize(DetailedJpeg(), 8000, 8000); }},
    {"JpegFrameClaiming16000x16000", nullptr, "claims_more.jpg",
     [] { return picturegen::JpegClaimingSize(DetailedJpeg(), 16000, 16000); }},
    {"TiffCutShort", "truncated.tif", nullptr, nullptr},
    // Strip data overwritten: without libtiff's stop-on-error the picture would
    // load with a hole in it. Read whole, then in bands.
    {"TiffOnlyStripOverwritten", nullptr, "damaged.tif", [] { return TiffWithStripOverwritten(300, 0); }},
    {"TiffOneOfManyStripsOverwritten", nullptr, "damaged_band.tif", [] { return TiffWithStripOverwritten(2, 90); }},
    // 16384 x 16384 (2^28 pixels) in 800 KB: one deflate strip of zeros, repeated.
    {"TiffOverPixelLimitInDeflateStrips", nullptr, "huge.tif",
     [] {
         picturegen::Bytes zeros(16384 * 3 * 64, 0);
         return picturegen::TiffFromStrips(16384, 16384, 64, 8, {picturegen::Deflate(zeros)});
     }},
    {"BmpCutShort", "truncated.bmp", nullptr, nullptr},
    {"BmpZeroWidth", "zero_width.bmp", nullptr, nullptr},
    // 69 bytes each: a header and no rows.
    {"BmpHeaderOver16000x16000", nullptr, "huge.bmp", [] { return picturegen::Bmp(16000, 16000, 24, 0, {0, 0, 0}); }},
    {"BmpHeader8000x8000WithoutItsRows", nullptr, "big.bmp", [] { return picturegen::Bmp(8000, 8000, 24, 0, {0, 0, 0}); }},
    // RLE: two bytes end the picture, so this is a whole and valid file of one
    // pixel more than the limit allows (2^26 + 8192).
    {"BmpRleJustOverPixelLimit", nullptr, "over.bmp", [] { return picturegen::Bmp(8193, 8192, 8, 1, {0, 1}); }},
};

class FileFailure : public testing::TestWithParam<FileFailureCase> {};

TEST_P(FileFailure, ReturnsNullWithTheFileMessageOnly) {
    const FileFailureCase& c = GetParam();
    ScratchDir dir;
    std::string path;
    const char* pathArg = nullptr;
    if (c.fixture != nullptr) {
        path = DataPath(c.fixture);
    } else if (c.make != nullptr) {
        const picturegen::Bytes bytes = c.make();
        ASSERT_FALSE(bytes.empty());
        path = dir.Put(c.special, bytes);
    } else if (std::string(c.special) == "missing") {
        path = dir.path() + "/no_such_picture.png";
    } else if (std::string(c.special) == "folder") {
        path = dir.path() + "/folder.png";
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    } else if (std::string(c.special) == "empty") {
        path = dir.Put("empty.png", {});
    }
    if (!path.empty()) pathArg = path.c_str();
    std::string debug;
    RecordHolder image(LoadCapturing(&debug, pathArg, kOwn, kOwn, 0, nullptr));
    EXPECT_EQ(image.get(), nullptr);
    EXPECT_EQ(debug, kFileFailed);
}

INSTANTIATE_TEST_SUITE_P(BadFiles, FileFailure, testing::ValuesIn(kFileFailures),
                         [](const testing::TestParamInfo<FileFailureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ResourceTableFixture, ResourceFailuresGiveTheResourceMessage) {
    std::vector<unsigned char> png = ReadBytes(DataPath("rgb_gamma.png"));
    std::vector<unsigned char> cut = ReadBytes(DataPath("truncated.png"));
    const unsigned char garbage[] = "not a picture at all, just words";
    Install({{700, "PNG", png.data(), png.size()},
             {701, "PNG", garbage, sizeof garbage},
             {702, "PNG", cut.data(), cut.size()}});
    struct {
        const char* name;
        int id;
        const char* type;
    } cases[] = {
        {"no such identifier", 999, "PNG"},
        {"identifier known under another type name", 700, "JPG"},
        {"bytes that are no picture", 701, "PNG"},
        {"picture cut short", 702, "PNG"},
        {"no type name at all", 700, nullptr},
    };
    for (const auto& c : cases) {
        std::string debug;
        RecordHolder image(LoadCapturing(&debug, nullptr, kOwn, kOwn, c.id, c.type));
        EXPECT_EQ(image.get(), nullptr) << c.name;
        EXPECT_EQ(debug, kResourceFailed) << c.name;
    }
}

// A BigTIFF's header is 16 bytes: byte order, 43, the size of an offset (8),
// then the first directory's offset in 8 bytes. Cut anywhere inside it, the
// file is refused, as a file and as a resource, and nothing is read past the
// cut: each cut is copied into a buffer of exactly its length (the file is read
// into one too), which AddressSanitizer watches in the sanitizer build. The
// loader's quiet form hands over its message, so stderr is left free for
// AddressSanitizer's report of an over-read.
TEST_F(ResourceTableFixture, BigTiffCutInsideItsHeaderIsRefusedWithoutReadingPastTheCut) {
    const picturegen::Bytes whole = picturegen::WriteTiff(
        kPatternWidth, kPatternHeight, {kPatternHeight, 0, ORIENTATION_TOPLEFT, COMPRESSION_NONE},
        [](int y, unsigned char* row, int width) {
            for (int x = 0; x < width; ++x) {
                const Rgb c = PatternTop(x, y);
                row[x * 3] = static_cast<unsigned char>(c.r);
                row[x * 3 + 1] = static_cast<unsigned char>(c.g);
                row[x * 3 + 2] = static_cast<unsigned char>(c.b);
            }
        },
        /*bigTiff=*/true);
    ASSERT_GT(whole.size(), 16u);
    ASSERT_EQ(std::string(whole.begin(), whole.begin() + 8), std::string("II+\0\x08\0\0\0", 8));
    // Whole, the same bytes are a picture: the refusals below are the cut's.
    Install({{800, "TIF", whole.data(), whole.size()}});
    std::string debug;
    RecordHolder intact(LoadCapturing(&debug, nullptr, kOwn, kOwn, 800, "TIF"));
    ASSERT_NE(intact.get(), nullptr) << debug;
    EXPECT_EQ(PixelAt(intact.get(), 2, kPatternHeight - 1), PatternTop(2, 0));

    const auto load = [&debug](const char* path, int resourceId, const char* resourceType) {
        debug.clear();
        return LoadImageRgbQuietly(path, kOwn, kOwn, resourceId, resourceType, &debug);
    };
    ScratchDir dir;
    for (std::size_t cut : {1, 4, 7, 8, 10, 12, 15}) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const std::unique_ptr<unsigned char[]> exact(new unsigned char[cut]);
        std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut), exact.get());
        Install({{801, "TIF", exact.get(), cut}});
        RecordHolder fromResource(load(nullptr, 801, "TIF"));
        EXPECT_EQ(fromResource.get(), nullptr);
        EXPECT_EQ(debug, kResourceFailed);
        const std::string path =
            dir.Put("cut" + std::to_string(cut) + ".tif",
                    picturegen::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        RecordHolder fromFile(load(path.c_str(), 0, nullptr));
        EXPECT_EQ(fromFile.get(), nullptr);
        EXPECT_EQ(debug, kFileFailed);
    }
}

// The messages reach stderr only when HAPPY_BIRTHDAY_DEBUG asks for them: a
// card with fewer than five pages starts without a word.
TEST(DebugChannel, SilentUnlessHappyBirthdayDebugAsks) {
    struct {
        const char* name;
        const char* value;  // null: not set
        const char* printed;
    } cases[] = {
        {"not set", nullptr, ""},
        {"empty", "", ""},
        {"zero", "0", ""},
        {"one", "1", kResourceFailed},
        {"yes", "yes", kResourceFailed},
    };
    for (const auto& c : cases) {
        if (c.value != nullptr) {
            setenv("HAPPY_BIRTHDAY_DEBUG", c.value, 1);
        } else {
            unsetenv("HAPPY_BIRTHDAY_DEBUG");
        }
        testing::internal::CaptureStderr();
        RgbImage* image = LoadImageRgb(nullptr, kOwn, kOwn, 999, "PNG");
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr) << c.name;
        FreeRgbImage(image);
        EXPECT_EQ(printed, c.printed) << c.name;
    }
    unsetenv("HAPPY_BIRTHDAY_DEBUG");
}

TEST_F(ResourceTableFixture, OnlyTheLow16BitsOfTheIdentifierCount) {
    std::vector<unsigned char> png = ReadBytes(DataPath("rgb_gamma.png"));
    Install({{700, "PNG", png.data(), png.size()}});
    std::string debug;
    RecordHolder image(LoadCapturing(&debug, nullptr, kOwn, kOwn, 700 + 0x30000, "PNG"));
    ASSERT_NE(image.get(), nullptr) << debug;
    EXPECT_EQ(image->width, 5);
}

// A path is ignored when a resource is named; with a resource id of 0 the type is ignored.
TEST_F(ResourceTableFixture, ResourceAndFileNeverMix) {
    std::vector<unsigned char> png = ReadBytes(DataPath("rgb_gamma.png"));
    Install({{700, "PNG", png.data(), png.size()}});
    std::string debug;
    const std::string jpeg = DataPath("baseline.jpg");
    RecordHolder fromResource(LoadCapturing(&debug, jpeg.c_str(), kOwn, kOwn, 700, "PNG"));
    ASSERT_NE(fromResource.get(), nullptr) << debug;
    EXPECT_EQ(fromResource->width, 5);
    RecordHolder fromFile(LoadCapturing(&debug, jpeg.c_str(), kOwn, kOwn, 0, "PNG"));
    ASSERT_NE(fromFile.get(), nullptr) << debug;
    EXPECT_EQ(fromFile->width, 16);
}

// ---------------------------------------------------------------------------
// Size limits: zero-size and oversized pictures are refused before allocation
// ---------------------------------------------------------------------------

TEST_F(ResourceTableFixture, PicturesOverThePixelLimitAreRefusedInEveryFormat) {
    const char* files[] = {"rgb_gamma.png", "bmp24.bmp", "deflate.tif"};  // each 5 x 3 = 15 pixels
    for (const char* file : files) {
        const std::string path = DataPath(file);
        std::string debug;
        KitSetPixelLimit(14);
        RecordHolder refused(LoadCapturing(&debug, path.c_str(), kOwn, kOwn, 0, nullptr));
        EXPECT_EQ(refused.get(), nullptr) << file;
        EXPECT_EQ(debug, kFileFailed) << file;
        KitSetPixelLimit(15);
        RecordHolder accepted(LoadCapturing(&debug, path.c_str(), kOwn, kOwn, 0, nullptr));
        EXPECT_NE(accepted.get(), nullptr) << file << ": " << debug;
    }
    const std::string jpeg = DataPath("baseline.jpg");  // 16 x 16
    KitSetPixelLimit(255);
    std::string debug;
    RecordHolder refused(LoadCapturing(&debug, jpeg.c_str(), kOwn, kOwn, 0, nullptr));
    EXPECT_EQ(refused.get(), nullptr);
    KitSetPixelLimit(256);
    RecordHolder accepted(LoadCapturing(&debug, jpeg.c_str(), kOwn, kOwn, 0, nullptr));
    EXPECT_NE(accepted.get(), nullptr) << debug;
}

// The kit's format of a test file, by its name.
int FormatOf(const std::string& file) {
    const std::string ext = file.substr(file.rfind('.') + 1);
    return ext == "png" ? KIT_FORMAT_PNG : ext == "jpg" ? KIT_FORMAT_JPEG : ext == "tif" ? KIT_FORMAT_TIFF : KIT_FORMAT_BMP;
}

// The kit tells a picture refused for its size from a damaged one, so that a
// tool can say which.
TEST_F(ResourceTableFixture, TheKitNamesTheSizeOfAPictureRefusedForIt) {
    const struct {
        const char* file;
        std::uint64_t width, height, limit;
    } cases[] = {
        {"rgb_gamma.png", 5, 3, 14}, {"bmp24.bmp", 5, 3, 14}, {"deflate.tif", 5, 3, 14}, {"baseline.jpg", 16, 16, 255},
    };
    for (const auto& c : cases) {
        const std::string path = DataPath(c.file);
        KitImage image;
        std::uint64_t width = 0, height = 0;
        KitSetPixelLimit(c.limit);
        EXPECT_FALSE(image.LoadFile(path.c_str(), FormatOf(c.file))) << c.file;
        ASSERT_TRUE(image.TooLarge(&width, &height)) << c.file;
        EXPECT_EQ(width, c.width) << c.file;
        EXPECT_EQ(height, c.height) << c.file;
        // The next load starts afresh: a picture that fits is no longer too large.
        KitSetPixelLimit(c.limit + 1);
        EXPECT_TRUE(image.LoadFile(path.c_str(), FormatOf(c.file))) << c.file;
        EXPECT_FALSE(image.TooLarge(&width, &height)) << c.file;
    }
    // Damaged, or no picture at all: refused, but not for its size.
    KitSetPixelLimit(0);
    for (const char* file : {"truncated.png", "truncated.jpg", "truncated.tif", "truncated.bmp", "not_an_image.png"}) {
        KitImage image;
        std::uint64_t width = 0, height = 0;
        EXPECT_FALSE(image.LoadFile(DataPath(file).c_str(), FormatOf(file))) << file;
        EXPECT_FALSE(image.TooLarge(&width, &height)) << file;
    }
}

TEST(LoaderBox, BoxTooLargeForAnyBufferFailsWithoutCrashing) {
    const std::string path = DataPath("rgb_gamma.png");
    struct {
        std::uint32_t w, h;
    } boxes[] = {{100000, 100000}, {0xFFFFFFFEu, 3}, {3, 0x80000000u}};
    for (const auto& b : boxes) {
        std::string debug;
        RecordHolder image(LoadCapturing(&debug, path.c_str(), b.w, b.h, 0, nullptr));
        EXPECT_EQ(image.get(), nullptr) << b.w << " x " << b.h;
        EXPECT_EQ(debug, "Error: not enough memory for the image\n");
    }
}

// ---------------------------------------------------------------------------
// FitRect
// ---------------------------------------------------------------------------

struct FitCase {
    const char* name;
    std::uint32_t bw, bh, sw, sh;
    std::uint32_t fw, fh, ox, oy;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

const FitCase kFitCases[] = {
    {"OwnSizeIsExact", 300, 430, 300, 430, 300, 430, 0, 0},
    {"WideBoxTallPicture", 640, 480, 300, 430, 334, 480, 153, 0},
    {"SquareBoxWidePicture", 300, 300, 600, 400, 300, 200, 0, 50},
    {"OddLeftoverGoesRight", 301, 100, 100, 100, 100, 100, 100, 0},
    {"OddLeftoverGoesUp", 100, 301, 100, 100, 100, 100, 0, 100},
    {"WideBoxKeepsPictureSize", 600, 430, 300, 430, 300, 430, 150, 0},
    {"TieFillsTheBox", 600, 860, 300, 430, 600, 860, 0, 0},
    {"ZeroWidthBox", 0, 430, 300, 430, 0, 0, 0, 215},
    {"ZeroBox", 0, 0, 300, 430, 0, 0, 0, 0},
    // 100000 x 30000 = 3e9 and 100000 x 70000 = 7e9 do not fit 32 bits.
    {"ProductsBeyond32Bits", 100000, 100000, 70000, 30000, 100000, 42857, 0, 28571},
    {"LargestEdges", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 1, 0, 0x7FFFFFFFu},
    {"ZeroSourceHasNoShape", 640, 480, 0, 430, 0, 0, 0, 0},
};

class FitRectCases : public testing::TestWithParam<FitCase> {};

TEST_P(FitRectCases, FitsAndCentres) {
    const FitCase& c = GetParam();
    std::uint32_t fw = 1, fh = 1, ox = 1, oy = 1;
    FitRect(c.bw, c.bh, c.sw, c.sh, &fw, &fh, &ox, &oy);
    EXPECT_EQ(fw, c.fw);
    EXPECT_EQ(fh, c.fh);
    EXPECT_EQ(ox, c.ox);
    EXPECT_EQ(oy, c.oy);
}

INSTANTIATE_TEST_SUITE_P(Examples, FitRectCases, testing::ValuesIn(kFitCases),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Box, resampling and placement, on pictures whose every pixel names itself
// ---------------------------------------------------------------------------

// Never black, so a copied pixel is never mistaken for the black surround.
Rgb Coded(int x, int y) { return Rgb{x & 255, y & 255, 1 + (x >> 8) * 16 + (y >> 8)}; }

// Which source pixel a destination pixel of the fitted picture shows.
enum class Sampling { Identity, Halve, Double, FloatSteps };

struct PlacementCase {
    const char* name;
    int sw, sh;
    std::uint32_t reqW, reqH;
    int bw, bh, fw, fh, ox, oy;
    Sampling sampling;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

const PlacementCase kPlacementCases[] = {
    {"OwnSizeCopiesEveryPixel", 300, 430, kOwn, kOwn, 300, 430, 300, 430, 0, 0, Sampling::Identity},
    {"ShrinkByTwoCentredVertically", 600, 400, 300, 300, 300, 300, 300, 200, 0, 50, Sampling::Halve},
    {"TieDoublesIntoBlocks", 300, 430, 600, 860, 600, 860, 600, 860, 0, 0, Sampling::Double},
    {"WindowSizedBox", 300, 430, 640, 480, 640, 480, 334, 480, 153, 0, Sampling::FloatSteps},
    {"OddLeftover", 100, 100, 301, 100, 301, 100, 100, 100, 100, 0, Sampling::Identity},
    {"WidthGivenHeightOwn", 300, 430, 600, kOwn, 600, 430, 300, 430, 150, 0, Sampling::Identity},
    {"HeightGivenWidthOwn", 300, 430, kOwn, 500, 300, 500, 300, 430, 0, 35, Sampling::Identity},
    {"ZeroWidthBox", 300, 430, 0, kOwn, 0, 430, 0, 0, 0, 215, Sampling::Identity},
};

class Placement : public ResourceTableFixture, public testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, FitsCentresAndSamplesNearest) {
    const PlacementCase& c = GetParam();
    std::vector<unsigned char> png = MakePng(c.sw, c.sh, Coded);
    ASSERT_FALSE(png.empty());
    Install({{800, "PNG", png.data(), png.size()}});
    std::string debug;
    RecordHolder image(LoadCapturing(&debug, nullptr, c.reqW, c.reqH, 800, "PNG"));
    ASSERT_NE(image.get(), nullptr) << debug;
    EXPECT_EQ(debug, "");
    ASSERT_EQ(image->width, c.bw);
    ASSERT_EQ(image->height, c.bh);
    ASSERT_NE(image->pixels, nullptr);

    const float sx = static_cast<float>(static_cast<double>(c.sw) / (c.fw > 0 ? c.fw : 1));
    const float sy = static_cast<float>(static_cast<double>(c.sh) / (c.fh > 0 ? c.fh : 1));
    int wrong = 0;
    for (int y = 0; y < c.bh && wrong < 10; ++y) {
        for (int x = 0; x < c.bw && wrong < 10; ++x) {
            const int fx = x - c.ox, fy = y - c.oy;
            Rgb want{0, 0, 0};
            if (fx >= 0 && fx < c.fw && fy >= 0 && fy < c.fh) {
                int sxIndex = fx, syIndex = fy;
                switch (c.sampling) {
                    case Sampling::Identity: break;
                    case Sampling::Halve: sxIndex = fx * 2; syIndex = fy * 2; break;
                    case Sampling::Double: sxIndex = fx / 2; syIndex = fy / 2; break;
                    case Sampling::FloatSteps:
                        sxIndex = static_cast<int>(fx * static_cast<double>(sx));
                        syIndex = static_cast<int>(fy * static_cast<double>(sy));
                        break;
                }
                want = Coded(sxIndex, syIndex);
            }
            const Rgb got = PixelAt(image.get(), x, y);
            if (!(got == want)) {
                ++wrong;
                ADD_FAILURE() << "pixel (" << x << ", " << y << " from the bottom) is " << got << ", want " << want;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, Placement, testing::ValuesIn(kPlacementCases),
                         [](const testing::TestParamInfo<PlacementCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
