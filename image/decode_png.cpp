// decode_png.cpp - PNG through libpng, read from memory.
//
// libpng reports errors by calling its error function, which must not return;
// ours longjmps back to DecodePng. Everything that needs freeing on that jump
// lives in the PngJob record (plain C memory, no C++ destructors to skip).
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "image/decoders.h"

namespace {

// libpng's own limits, so that no single chunk can cost much whatever it
// declares. Every ancillary chunk is skipped unread anyway (see below); these
// hold even so. 1,000,000 is libpng's default edge limit; the pixel count is the
// kit's own check.
constexpr png_uint_32 kMaxEdge = 1000000;
constexpr png_alloc_size_t kMaxChunkBytes = 1u << 20;
constexpr png_uint_32 kMaxCachedChunks = 32;

struct PngJob {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
    PixelStore* store;  // the caller's, filled here
    png_bytep* rows;
};

void PngError(png_structp png, png_const_charp /*message*/) {
    // No text anywhere: the caller turns this into the loader's own failure.
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep target, png_size_t length) {
    PngJob* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->size - job->offset) png_error(png, "truncated");
    std::memcpy(target, job->data + job->offset, length);
    job->offset += length;
}

}  // namespace

bool DecodePng(const unsigned char* data, std::size_t size, PixelStore* out) {
    out->Clear();
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }

    PngJob job = {data, size, 0, out, nullptr};
    PngJob* volatile jobRef = &job;  // read after the jump, so kept in memory

    if (setjmp(png_jmpbuf(png))) {
        std::free(jobRef->rows);
        jobRef->store->Clear();
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    png_set_read_fn(png, &job, PngRead);
    // Only the chunks that make the picture are read: IHDR, PLTE, tRNS, IDAT
    // (and IEND). Every other chunk, known to libpng or not, is skipped without
    // being held in memory: colour management is never applied, and a text or
    // ICC chunk that declares 2 GB would otherwise be given 2 GB by libpng
    // before its data is even looked at. (A list count of -1 means "every known
    // ancillary chunk as well as the unknown ones"; 0 would cover the unknown
    // ones only.)
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    {
        std::uint64_t limit = KitPixelLimit();
        png_uint_32 edge = limit < kMaxEdge ? static_cast<png_uint_32>(limit) : kMaxEdge;
        png_set_user_limits(png, edge, edge);
    }
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!KitSizeAcceptable(width, height)) png_error(png, "size");

    // Out: 8-bit RGB. Palette and grey become their colours. Any alpha, whether
    // a channel or the alpha a palette's tRNS turns into on expansion, is
    // stripped, so every pixel keeps the colour it was stored with.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) png_set_strip_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 3) png_error(png, "layout");

    job.store->Allocate(width, height);
    job.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (job.store->Empty() || job.rows == nullptr) png_error(png, "memory");
    // libpng writes top row first; pointing its rows from the end of the store
    // lays the picture down bottom-up with no extra copy.
    for (png_uint_32 r = 0; r < height; ++r) {
        job.rows[r] = job.store->Pixels() + static_cast<std::size_t>(height - 1 - r) * width * 3;
    }
    png_read_image(png, job.rows);
    // The end of the file (chunks after the image data) holds nothing the card
    // needs; a file cut off after its last row still shows.

    std::free(job.rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
