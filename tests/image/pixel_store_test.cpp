// pixel_store_test.cpp - the kit's one pixel store: its size rules, and its
// pixels' one owner at a time.
#include "image/pixel_store.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Tests which sizes a PixelStore accepts and how its buffer passes from one holder to the next.
// The pixel limit is shared state that outlasts a test, so TearDown sets it to 0 after each one.
class PixelStoreTest : public ::testing::Test {
protected:
    void TearDown() override { KitSetPixelLimit(0); }
};

}  // namespace

TEST_F(PixelStoreTest, SizesOutsideTheRulesMakeNoStore) {
    KitSetPixelLimit(1000);
    struct Case {
        const char* name;
        std::uint32_t width, height;
        unsigned bytesPerPixel;
        bool made;
    };
    // With the limit at 1000, 40 x 25 is exactly 1000 and passes, while 1001 x 1 fails. The 10 x
    // 10 rows stay far below it, so only their bytes per pixel decide.
    const Case cases[] = {
        {"at the limit", 40, 25, 3, true},
        {"one pixel over", 1001, 1, 3, false},
        {"no width", 0, 5, 3, false},
        {"no height", 5, 0, 3, false},
        {"working store of 8 bytes a pixel", 10, 10, 8, true},
        {"working store of 9 bytes a pixel", 10, 10, 9, false},
        {"working store of no bytes", 10, 10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelStore store;
        ASSERT_TRUE(store.Allocate(2, 2));  // whatever it held goes, made or not
        EXPECT_EQ(store.AllocateWorking(c.width, c.height, c.bytesPerPixel), c.made);
        EXPECT_EQ(!store.Empty(), c.made);
        // A refused size must read 0 here, not the 2 left from the first allocation.
        EXPECT_EQ(store.Width(), c.made ? c.width : 0u);
        EXPECT_EQ(store.Height(), c.made ? c.height : 0u);
    }
}

TEST_F(PixelStoreTest, ReleaseAndTakeLeaveOneOwner) {
    PixelStore first;
    ASSERT_TRUE(first.Allocate(3, 2));
    unsigned char* pixels = first.Pixels();
    pixels[0] = 7;

    PixelStore second;
    second.Take(first);
    EXPECT_TRUE(first.Empty());
    EXPECT_EQ(first.Width(), 0u);
    // The same address shows that Take moved the buffer and did not copy it.
    EXPECT_EQ(second.Pixels(), pixels);
    EXPECT_EQ(second.Width(), 3u);
    EXPECT_EQ(second.Height(), 2u);

    // Release empties the store, leaving the delete[] below as the buffer's one release.
    unsigned char* handed = second.Release();
    EXPECT_EQ(handed, pixels);
    EXPECT_TRUE(second.Empty());
    EXPECT_EQ(second.Height(), 0u);
    EXPECT_EQ(handed[0], 7);
    delete[] handed;  // the caller's, made with new[]
}
