// picture_format_test.cpp - a picture's format read from its first bytes,
// whatever the file is called.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_kit.h"
#include "image/picture_format.h"
#include "test_support.h"

using namespace imagetest;

namespace {

// Checks that PictureFormatOfContent tells a picture by its bytes alone, first on fixture files
// read from disk and then on short headers written out by hand. A result holds a name, null when
// the bytes are no known picture, and a kitFormat, negative when the kit has no decoder for it.
// NameOf turns the null name into "(none)" so both tests can compare names as strings.
std::string NameOf(const PictureFormat& f) { return f.name == nullptr ? "(none)" : f.name; }

TEST(PictureFormat, TheFixturesAreKnownByTheirContent) {
    struct {
        const char* file;
        int kitFormat;
        const char* name;  // null: not a picture
    } cases[] = {
        {"rgba.png", KIT_FORMAT_PNG, "PNG"},          {"interlaced.png", KIT_FORMAT_PNG, "PNG"},
        {"truncated.png", KIT_FORMAT_PNG, "PNG"},     {"baseline.jpg", KIT_FORMAT_JPEG, "JPEG"},
        {"progressive.jpg", KIT_FORMAT_JPEG, "JPEG"}, {"cmyk.jpg", KIT_FORMAT_JPEG, "JPEG"},
        {"deflate.tif", KIT_FORMAT_TIFF, "TIFF"},     {"palette.tif", KIT_FORMAT_TIFF, "TIFF"},
        {"bmp24.bmp", KIT_FORMAT_BMP, "BMP"},         {"rle8.bmp", KIT_FORMAT_BMP, "BMP"},
        {"not_an_image.png", -1, nullptr},            {"make_fixtures.py", -1, nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes = ReadBytes(DataPath(c.file));
        // An empty read would also come back as no picture, so the rows expecting none could pass
        // without their file having been read.
        ASSERT_FALSE(bytes.empty()) << c.file;
        const PictureFormat f = PictureFormatOfContent(bytes.data(), bytes.size());
        EXPECT_EQ(f.kitFormat, c.kitFormat) << c.file;
        EXPECT_EQ(NameOf(f), c.name == nullptr ? "(none)" : c.name) << c.file;
    }
}

TEST(PictureFormat, PicturesTheKitCannotDecodeAreNamedButNotTaken) {
    struct {
        const char* name;
        // Each length is spelled out because the bytes hold zeros, at which a plain C string would
        // end; the HEIC row would be empty. The literals before "ftyp" are split since f is a hex
        // digit and would be drawn into the \x18 escape.
        std::string bytes;
        const char* format;  // null: not a picture
    } cases[] = {
        {"GIF 89a", std::string("GIF89a\x01\0\x01\0\0\0\0", 13), "GIF"},
        {"GIF 87a", std::string("GIF87a\x01\0\x01\0", 10), "GIF"},
        {"WebP", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "WebP"},
        {"a RIFF that is a sound", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), nullptr},
        {"HEIC photo", std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16), "HEIC"},
        {"AVIF", std::string("\0\0\0\x1c" "ftypavif\0\0\0\0", 16), "AVIF"},
        {"an MP4 video", std::string("\0\0\0\x18" "ftypisom\0\0\0\0", 16), nullptr},
        {"Photoshop", std::string("8BPS\0\x01", 6), "Photoshop"},
        {"PNG signature cut short", std::string("\x89PNG\r\n\x1a", 7), nullptr},
        {"JPEG start of image only", std::string("\xff\xd8", 2), nullptr},
        {"big-endian TIFF", std::string("MM\0*\0\0\0\x08", 8), "TIFF"},
        {"BigTIFF", std::string("II+\0\x08\0\0\0", 8), "TIFF"},
        {"nothing", std::string(), nullptr},
    };
    for (const auto& c : cases) {
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
        const PictureFormat f = PictureFormatOfContent(data, c.bytes.size());
        EXPECT_EQ(NameOf(f), c.format == nullptr ? "(none)" : c.format) << c.name;
        // TIFF is the one format in this table with a decoder, so GIF, WebP, HEIC, AVIF and
        // Photoshop must come back with a name but a negative kitFormat.
        const bool decodable = std::string(NameOf(f)) == "TIFF";
        EXPECT_EQ(f.kitFormat >= 0, decodable) << c.name;
    }
    // A null pointer must give no picture even when the length claims 10 bytes.
    EXPECT_EQ(PictureFormatOfContent(nullptr, 10).name, nullptr);
}

}  // namespace
