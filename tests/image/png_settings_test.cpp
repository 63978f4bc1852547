// png_settings_test.cpp - the limits the PNG decoder sets on libpng itself.
//
// The decoder skips every chunk that does not make the picture, so no picture
// can show whether libpng's own bound on a chunk's memory is set as well. The
// test links the decoder with png_read_info wrapped (the linker's --wrap), so
// it reads the decoder's libpng settings at the moment the file's header is
// read, and checks them against the bounds docs/bounds-and-fuzzing.md gives.
#include <gtest/gtest.h>

#include <png.h>

#include <vector>

#include "image/decoders.h"
#include "png_in_memory.h"

namespace {

struct Seen {
    int calls = 0;
    png_alloc_size_t chunkMallocMax = 0;
    png_uint_32 chunkCacheMax = 0;
    png_uint_32 widthMax = 0, heightMax = 0;
    int keepText = -1, keepProfile = -1, keepExif = -1;
} seen;

}  // namespace

extern "C" void __real_png_read_info(png_structrp png, png_inforp info);

extern "C" void __wrap_png_read_info(png_structrp png, png_inforp info) {
    ++seen.calls;
    seen.chunkMallocMax = png_get_chunk_malloc_max(png);
    seen.chunkCacheMax = png_get_chunk_cache_max(png);
    seen.widthMax = png_get_user_width_max(png);
    seen.heightMax = png_get_user_height_max(png);
    seen.keepText = png_handle_as_unknown(png, reinterpret_cast<png_const_bytep>("tEXt"));
    seen.keepProfile = png_handle_as_unknown(png, reinterpret_cast<png_const_bytep>("iCCP"));
    seen.keepExif = png_handle_as_unknown(png, reinterpret_cast<png_const_bytep>("eXIf"));
    __real_png_read_info(png, info);
}

namespace {

TEST(PngDecoderSettings, LibpngsOwnLimitsAreSetBeforeAnyChunkIsRead) {
    const std::vector<unsigned char> file = EncodePngRgb(4, 3, std::vector<unsigned char>(4 * 3 * 3, 200));
    ASSERT_FALSE(file.empty());
    PixelStore store;
    seen = Seen();
    ASSERT_TRUE(DecodePng(file.data(), file.size(), &store));
    ASSERT_EQ(seen.calls, 1) << "the decoder no longer reads the header with png_read_info: the test sees nothing";
    // libpng's defaults (8,000,000 bytes a chunk, 1,000 cached chunks) are
    // far above the decoder's bounds: 1 MiB a chunk, 32 cached chunks.
    EXPECT_GT(seen.chunkMallocMax, 0u) << "no limit on a chunk's memory";
    EXPECT_LE(seen.chunkMallocMax, png_alloc_size_t{1} << 20);
    EXPECT_GT(seen.chunkCacheMax, 0u) << "no limit on the chunks libpng keeps";
    EXPECT_LE(seen.chunkCacheMax, 32u);
    EXPECT_GT(seen.widthMax, 0u);
    EXPECT_LE(seen.widthMax, 1000000u);
    EXPECT_GT(seen.heightMax, 0u);
    EXPECT_LE(seen.heightMax, 1000000u);
    // The ancillary chunks libpng knows are skipped unread (the unknown ones
    // have no list entry to ask).
    EXPECT_EQ(seen.keepText, PNG_HANDLE_CHUNK_NEVER);
    EXPECT_EQ(seen.keepProfile, PNG_HANDLE_CHUNK_NEVER);
    EXPECT_EQ(seen.keepExif, PNG_HANDLE_CHUNK_NEVER);
}

}  // namespace
