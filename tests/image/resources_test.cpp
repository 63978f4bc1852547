// resources_test.cpp - the six pictures inside the program: found by identifier
// and type, decoding at their own sizes, and stored as the card promises
// (8-bit RGB PNG, not interlaced, no transparency, a gAMA chunk).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "image/image_loader.h"
#include "resources/resources.h"
#include "test_support.h"

using namespace imagetest;

namespace {

struct Shipped {
    int id;
    const char* file;
    int width, height;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Shipped& c, std::ostream* os) { *os << c.file; }

const Shipped kShipped[] = {
    {112, "border.png", 640, 480}, {113, "page1.png", 300, 430}, {114, "page2.png", 300, 430},
    {115, "page3.png", 300, 430},  {110, "page4.png", 300, 430}, {111, "page5.png", 300, 430},
};

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

class ShippedPicture : public testing::TestWithParam<Shipped> {};

TEST_P(ShippedPicture, DecodesAtItsOwnSizeFromTheProgram) {
#ifndef CARD_SHIPPED_PICTURES
    GTEST_SKIP() << "built from other pictures than the card's own";
#endif
    const Shipped& s = GetParam();
    std::string debug;
    RecordHolder image(LoadCapturing(&debug, "not used", 0xFFFFFFFFu, 0xFFFFFFFFu, s.id, "PNG"));
    ASSERT_NE(image.get(), nullptr) << debug;
    EXPECT_EQ(debug, "");
    EXPECT_EQ(image->width, s.width);
    EXPECT_EQ(image->height, s.height);

    // A real picture, not a flat fill: many colours.
    std::set<std::uint32_t> colours;
    for (int i = 0; i < image->width * image->height; i += 7) {
        const unsigned char* p = image->pixels + i * 3;
        colours.insert((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
    }
    EXPECT_GT(colours.size(), 1000u);

    // The embedded bytes are the picture file's bytes.
    const std::string path = std::string(CARD_PICTURES_DIR_FOR_TESTS) + "/" + s.file;
    RecordHolder fromFile(LoadImageRgb(path.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 0, nullptr));
    ASSERT_NE(fromFile.get(), nullptr);
    ASSERT_EQ(fromFile->width, image->width);
    ASSERT_EQ(fromFile->height, image->height);
    EXPECT_EQ(std::memcmp(fromFile->pixels, image->pixels, std::size_t(image->width) * image->height * 3), 0);
}

TEST_P(ShippedPicture, IsAnEightBitRgbPngWithGammaAndNoTransparency) {
#ifndef CARD_SHIPPED_PICTURES
    GTEST_SKIP() << "built from other pictures than the card's own";
#endif
    const Shipped& s = GetParam();
    const EmbeddedResource* r = FindEmbeddedResource(s.id, "PNG");
    ASSERT_NE(r, nullptr);
    ASSERT_GT(r->size, 33u);
    ASSERT_EQ(std::memcmp(r->data, "\x89PNG\r\n\x1a\n", 8), 0);
    bool gamma = false, transparency = false, imageData = false, gammaBeforeData = false;
    std::size_t pos = 8;
    while (pos + 12 <= r->size) {
        const std::uint32_t length = BigEndian32(r->data + pos);
        const std::string kind(reinterpret_cast<const char*>(r->data + pos + 4), 4);
        ASSERT_LE(pos + 12 + length, r->size);
        const unsigned char* body = r->data + pos + 8;
        if (kind == "IHDR") {
            EXPECT_EQ(BigEndian32(body), std::uint32_t(s.width));
            EXPECT_EQ(BigEndian32(body + 4), std::uint32_t(s.height));
            EXPECT_EQ(body[8], 8) << "bit depth";
            EXPECT_EQ(body[9], 2) << "colour type RGB";
            EXPECT_EQ(body[12], 0) << "not interlaced";
        }
        if (kind == "gAMA") {
            gamma = true;
            gammaBeforeData = !imageData;
        }
        if (kind == "tRNS") transparency = true;
        if (kind == "IDAT") imageData = true;
        pos += 12 + length;
    }
    EXPECT_TRUE(gamma && gammaBeforeData);
    EXPECT_FALSE(transparency);
    EXPECT_TRUE(imageData);
}

INSTANTIATE_TEST_SUITE_P(Card, ShippedPicture, testing::ValuesIn(kShipped),
                         [](const testing::TestParamInfo<Shipped>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(ResourceLookup, FindsByLow16BitsAndTypeNameWithoutCase) {
#ifndef CARD_SHIPPED_PICTURES
    GTEST_SKIP() << "built from other pictures than the card's own";
#endif
    const EmbeddedResource* border = FindEmbeddedResource(112, "PNG");
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(FindEmbeddedResource(112 + 0x10000, "PNG"), border);
    EXPECT_EQ(FindEmbeddedResource(112, "png"), border);
    EXPECT_EQ(FindEmbeddedResource(112, "JPG"), nullptr);
    EXPECT_EQ(FindEmbeddedResource(112, nullptr), nullptr);
    EXPECT_EQ(FindEmbeddedResource(116, "PNG"), nullptr);
    EXPECT_EQ(FindEmbeddedResource(112, IntegerResourceType(2)), nullptr);
}

// A type given by number is a pointer into a block kept for that purpose, so it
// is told from a name by where it points, never by how small the address is:
// on the web a name may lie below 0x10000 (tests/web shows one there), and so
// does a plain cast of a small number, which is now a name like any other.
TEST(ResourceTypes, NumbersAndNamesCannotBeTakenForEachOther) {
    for (std::uint16_t number : {0, 1, 2, 5, 0x7FFF, 0xFFFF}) {
        const char* type = IntegerResourceType(number);
        EXPECT_TRUE(IsIntegerResourceType(type)) << number;
        EXPECT_EQ(IntegerResourceNumber(type), number);
        EXPECT_EQ(IntegerResourceType(number), type) << "the same number gives the same pointer";
    }
    EXPECT_NE(IntegerResourceType(1), IntegerResourceType(2));

    const char stack[] = "PNG";
    const std::string heap = "BMP";
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(IntegerResourceType(0));
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(IntegerResourceType(0xFFFF));
    const struct {
        const char* what;
        const char* type;
    } names[] = {
        {"a literal", "PNG"},
        {"a name on the stack", stack},
        {"a name on the heap", heap.c_str()},
        {"a small number cast to a pointer", reinterpret_cast<const char*>(2)},
        {"null", nullptr},
        {"just before the block", reinterpret_cast<const char*>(first - 1)},
        {"just after the block", reinterpret_cast<const char*>(last + 1)},
    };
    for (const auto& name : names) {
        EXPECT_FALSE(IsIntegerResourceType(name.type)) << name.what;
        EXPECT_EQ(IntegerResourceNumber(name.type), 0u) << name.what;
    }

    // In a table, a number matches only the same number, a name only names.
    static const unsigned char bytes[] = {1, 2, 3};
    const EmbeddedResource table[] = {{7, IntegerResourceType(2), bytes, 3}, {8, "PNG", bytes, 3}};
    SetResourceTable(table, 2);
    EXPECT_EQ(FindEmbeddedResource(7, IntegerResourceType(2)), &table[0]);
    EXPECT_EQ(FindEmbeddedResource(7, IntegerResourceType(3)), nullptr);
    EXPECT_EQ(FindEmbeddedResource(8, stack), &table[1]);
    EXPECT_EQ(FindEmbeddedResource(8, IntegerResourceType(2)), nullptr);
    SetResourceTable(nullptr, 0);
}

// Identifiers that agree in their low 12 bits but not in their low 16 name
// different pictures; bits above the low 16 name nothing. A lookup that kept
// fewer bits would hand the border (112 = 0x70) out for 0x1070 or 0xF070.
TEST(ResourceLookup, AllSixteenLowBitsOfTheIdentifierCount) {
    struct Picture {
        std::uint16_t id;
        int width;  // tells the decoded pictures apart
    };
    const Picture pictures[] = {{0x0070, 3}, {0x1070, 5}, {0xF070, 7}};
    std::vector<std::vector<unsigned char>> files;
    std::vector<EmbeddedResource> table;
    for (const Picture& p : pictures) {
        files.push_back(EncodePngRgb(p.width, 2, std::vector<unsigned char>(std::size_t(p.width) * 2 * 3, 90)));
        ASSERT_FALSE(files.back().empty());
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        table.push_back(EmbeddedResource{pictures[i].id, "PNG", files[i].data(), files[i].size()});
    }
    SetResourceTable(table.data(), table.size());
    struct BuiltInBack {
        ~BuiltInBack() { SetResourceTable(nullptr, 0); }
    } builtInBack;

    struct Case {
        const char* name;
        int id;
        int width;  // 0: no picture
    };
    const Case cases[] = {
        {"0x70, the border's number", 0x70, 3},
        {"0x1070 is not 0x70", 0x1070, 5},
        {"0xF070 is not 0x70", 0xF070, 7},
        {"0x11070: the bits above 16 do not count", 0x11070, 5},
        {"0x7FFF0070", 0x7FFF0070, 3},
        {"0x2070 names nothing", 0x2070, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EmbeddedResource* found = FindEmbeddedResource(c.id, "PNG");
        std::string debug;
        RecordHolder image(LoadCapturing(&debug, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, c.id, "PNG"));
        if (c.width == 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(image.get(), nullptr);
            EXPECT_EQ(debug, "Error opening resource file with CxImage\n");
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, static_cast<std::uint16_t>(c.id & 0xFFFF));
        ASSERT_NE(image.get(), nullptr) << debug;
        EXPECT_EQ(image->width, c.width);
    }
}

TEST(ResourceLookup, ATestTableReplacesTheBuiltInOneUntilReset) {
#ifndef CARD_SHIPPED_PICTURES
    GTEST_SKIP() << "built from other pictures than the card's own";
#endif
    static const unsigned char bytes[] = {1, 2, 3};
    static const EmbeddedResource table[] = {{113, "PNG", bytes, sizeof bytes}};
    SetResourceTable(table, 1);
    EXPECT_EQ(FindEmbeddedResource(113, "PNG"), &table[0]);
    EXPECT_EQ(FindEmbeddedResource(112, "PNG"), nullptr);  // the built-in one is out of sight
    std::string debug;
    RecordHolder image(LoadCapturing(&debug, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, 113, "PNG"));
    EXPECT_EQ(image.get(), nullptr);
    EXPECT_EQ(debug, "Error opening resource file with CxImage\n");
    SetResourceTable(nullptr, 0);
    const EmbeddedResource* page = FindEmbeddedResource(113, "PNG");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page, &table[0]);
}

}  // namespace
