// decode_ahead_test.cpp - pictures decoded on a worker thread ahead of their
// use: what is taken is what LoadImageRgb gives, failures are reported when
// taken and in the order taken, and nothing outlives a drop.
#include "image/decode_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/image_loader.h"
#include "resources/resources.h"
#include "test_support.h"

using namespace imagetest;

namespace {

constexpr std::uint32_t kOwn = 0xFFFFFFFFu;
const char* const kResourceFailed = "Error opening resource file with CxImage\n";

// Resources 1, 2 and 3 are pictures of their own sizes and colours; 4 is not a picture.
class DecodeAheadTest : public testing::Test {
protected:
    void SetUp() override {
        files_.push_back(MakePng(40, 30, [](int x, int y) { return Rgb{x * 6, y * 8, 17}; }));
        files_.push_back(MakePng(7, 90, [](int x, int y) { return Rgb{200, x * 30, y}; }));
        files_.push_back(MakePng(300, 2, [](int x, int y) { return Rgb{x % 256, 99, y * 100}; }));
        files_.push_back(std::vector<unsigned char>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
        for (size_t i = 0; i < files_.size(); ++i) {
            table_.push_back(EmbeddedResource{static_cast<std::uint16_t>(i + 1), "PNG", files_[i].data(),
                                              files_[i].size()});
        }
        SetResourceTable(table_.data(), table_.size());
    }
    void TearDown() override {
        DropDecodedAhead();
        SetResourceTable(nullptr, 0);
    }

    // Takes resource id, capturing what the taking wrote to the debug channel.
    bool TakeCapturing(int id, RgbImage** image, std::string* debugText, const char* type = "PNG") {
        setenv("HAPPY_BIRTHDAY_DEBUG", "1", 1);  // the channel is open only when asked for
        testing::internal::CaptureStderr();
        const bool had = TakeDecodedAhead(id, type, image);
        *debugText = testing::internal::GetCapturedStderr();
        unsetenv("HAPPY_BIRTHDAY_DEBUG");
        return had;
    }

    std::vector<std::vector<unsigned char>> files_;
    std::vector<EmbeddedResource> table_;
};

bool SamePicture(const RgbImage* a, const RgbImage* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->width == b->width && a->height == b->height &&
           std::memcmp(a->pixels, b->pixels, static_cast<size_t>(a->width) * a->height * 3) == 0;
}

}  // namespace

TEST_F(DecodeAheadTest, TakesWhatLoadImageRgbGivesInAnyOrder) {
    const int ids[] = {1, 2, 3};
    StartDecodingAhead(ids, 3, "PNG");
    for (int id : {3, 1, 2}) {
        SCOPED_TRACE(id);
        RgbImage* ahead = nullptr;
        std::string debugText;
        ASSERT_TRUE(TakeCapturing(id, &ahead, &debugText));
        EXPECT_EQ(debugText, "");
        RecordHolder now(LoadImageRgb(nullptr, kOwn, kOwn, id, "PNG"));
        EXPECT_TRUE(SamePicture(ahead, now.get()));
        FreeRgbImage(ahead);
    }
}

TEST_F(DecodeAheadTest, AFailureIsWrittenWhenItsPictureIsTakenNotBefore) {
    const int ids[] = {4, 1, 99};
    testing::internal::CaptureStderr();
    StartDecodingAhead(ids, 3, "PNG");
    RgbImage* image = nullptr;
    // Taking the good one waits for the worker to be past the bad ones
    // before it; none of their lines may have appeared.
    ASSERT_TRUE(TakeDecodedAhead(1, "PNG", &image));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    FreeRgbImage(image);

    struct Case {
        const char* name;
        int id;
    };
    const Case cases[] = {{"not a picture", 4}, {"no such resource", 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string debugText;
        image = reinterpret_cast<RgbImage*>(&debugText);  // must be overwritten
        ASSERT_TRUE(TakeCapturing(c.id, &image, &debugText));
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(debugText, kResourceFailed);
    }
}

TEST_F(DecodeAheadTest, OnlyWhatWasAskedForIsTakenAndOnlyOnce) {
    const int ids[] = {1, 2};
    StartDecodingAhead(ids, 2, "PNG");
    struct Case {
        const char* name;
        int id;
        const char* type;
        bool had;
    };
    const Case cases[] = {
        {"asked for", 1, "PNG", true},
        {"taken already", 1, "PNG", false},
        {"not asked for", 3, "PNG", false},
        {"another type", 2, "BMP", false},
        {"no type", 2, nullptr, false},
        {"asked for, still there", 2, "PNG", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage* image = nullptr;
        std::string debugText;
        EXPECT_EQ(TakeCapturing(c.id, &image, &debugText, c.type), c.had);
        EXPECT_EQ(image != nullptr, c.had);
        EXPECT_EQ(debugText, "");
        FreeRgbImage(image);
    }
}

TEST_F(DecodeAheadTest, ADropOrANewStartForgetsEverythingNotTaken) {
    // What is dropped is freed (the sanitizer build would report a leak) and
    // cannot be taken any more; the same goes for a start over.
    const int ids[] = {1, 2, 3};
    StartDecodingAhead(ids, 3, "PNG");
    RgbImage* image = nullptr;
    ASSERT_TRUE(TakeDecodedAhead(2, "PNG", &image));
    FreeRgbImage(image);
    DropDecodedAhead();
    EXPECT_FALSE(TakeDecodedAhead(1, "PNG", &image));

    StartDecodingAhead(ids, 3, "PNG");
    const int again[] = {2};
    StartDecodingAhead(again, 1, "PNG");
    EXPECT_FALSE(TakeDecodedAhead(1, "PNG", &image));
    ASSERT_TRUE(TakeDecodedAhead(2, "PNG", &image));
    FreeRgbImage(image);
    DropDecodedAhead();
    DropDecodedAhead();  // harmless twice
}
