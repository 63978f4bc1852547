// decoded_rgba_test.cpp - a picture someone else decoded (the maker page: a
// browser's own decoder, for a HEIC or AVIF photo) goes through the
// conversion as the pictures decoded here do: its transparency laid on white,
// with the same line, upright rows bottom first, and a size past the card's
// limit refused before anything is allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/pixel_store.h"
#include "tools/cardpictures/card_conversion.h"

namespace {

TEST(DecodedRgba, TransparencyIsLaidOnWhiteAndSaid) {
    // 2 x 2, top row first: opaque red, transparent (saved black); blue at
    // half opacity, opaque green.
    const std::vector<unsigned char> rgba = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 128, 0, 255, 0, 255};
    Picture picture;
    std::string note, problem;
    ASSERT_TRUE(DecodeRgba("photo.heic", rgba.data(), 2, 2, &picture, &note, &problem)) << problem;
    EXPECT_EQ(note, "photo.heic has transparent parts: the card shows them white, as photo viewers and printers "
                    "show them");
    ASSERT_EQ(picture.width, 2u);
    ASSERT_EQ(picture.height, 2u);
    const std::vector<unsigned char> got(picture.pixels.get(), picture.pixels.get() + 12);
    // Bottom row first: the half-opaque blue, the green; then red, white.
    EXPECT_EQ(got, (std::vector<unsigned char>{127, 127, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}));
}

TEST(DecodedRgba, AnOpaquePictureHasNoLine) {
    const std::vector<unsigned char> rgba = {10, 20, 30, 255};
    Picture picture;
    std::string note, problem;
    ASSERT_TRUE(DecodeRgba("photo.avif", rgba.data(), 1, 1, &picture, &note, &problem)) << problem;
    EXPECT_EQ(note, "");
    EXPECT_EQ(std::vector<unsigned char>(picture.pixels.get(), picture.pixels.get() + 3),
              (std::vector<unsigned char>{10, 20, 30}));
}

TEST(DecodedRgba, TooManyPixelsAreRefusedWithTheirSize) {
    // The pixels are never read: the size alone is refused.
    const unsigned char none[4] = {0, 0, 0, 0};
    Picture picture;
    std::string note, problem;
    EXPECT_FALSE(DecodeRgba("big.heic", none, 9000, 9000, &picture, &note, &problem));
    EXPECT_EQ(problem, "big.heic is 9000 x 9000, 81,000,000 pixels: the card takes at most 67,108,864 in a picture; "
                       "save it smaller (half its width and height is plenty: the card is 640 x 480)");
    EXPECT_FALSE(picture.pixels);
}

}  // namespace
