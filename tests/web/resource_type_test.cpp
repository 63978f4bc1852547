// resource_type_test.cpp - run under node: on the web a resource type's name
// lies where no native program keeps data, below address 0x10000, and the
// loader still reads it as a name.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/image_loader.h"
#include "resources/resources.h"
#include "png_in_memory.h"

namespace {

// The type the book asks for, a string literal in the program's static data.
const char* const kPng = "PNG";

class LowAddressName : public testing::Test {
protected:
    void TearDown() override { SetResourceTable(nullptr, 0); }
};

TEST_F(LowAddressName, AStaticNameBelowSixtyFourKibibytesIsStillAName) {
    // The situation this guards: a test of "pointer <= 0xFFFF" would take this
    // name for an integer type. Should the layout ever change, say so.
    ASSERT_LE(reinterpret_cast<std::uintptr_t>(kPng), 0xFFFFu)
        << "static data no longer starts at a low address; this test shows nothing";
    EXPECT_FALSE(IsIntegerResourceType(kPng));
    EXPECT_EQ(IntegerResourceNumber(kPng), 0u);

    const std::vector<unsigned char> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    const std::vector<unsigned char> file = EncodePngRgb(3, 2, rgb);
    ASSERT_FALSE(file.empty());
    const EmbeddedResource table[] = {{600, kPng, file.data(), file.size()}};
    SetResourceTable(table, 1);

    RgbImage* image = LoadImageRgb(nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, 600, kPng);
    ASSERT_NE(image, nullptr) << "the loader did not read \"PNG\" as a name";
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    FreeRgbImage(image);
}

}  // namespace
