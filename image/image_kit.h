// image_kit.h - the card's small imaging kit: decodes BMP, JPEG, PNG and TIFF
// into one plain pixel store, resamples it, and answers the colour of a pixel.
//
// Pixel store: the kit's one PixelStore, in the layout pixel_store.h gives
// (RGB, 8 bits each, bottom row first). This is the loader's own output
// order, so the colour lookup is one multiply-add and the loader's copy
// streams straight through.
// Ownership: a KitImage owns its store and frees it when destroyed (or on the
// next load); Release hands the pixels over. Nothing else it returns outlives it.
// The kit takes bytes (in memory, or a file's): where they come from is the
// caller's business.
//
// Decoders are the real libraries, called directly: libpng (zlib), libjpeg-turbo,
// libtiff (first directory of a file) and SDL2's BMP reader. Every error those
// libraries raise, and every libjpeg warning of damaged data, is caught and
// turns the load into a plain failure; nothing is printed.
//
// What each format delivers:
//   PNG   8 bits per channel; grey and palette images as their colours; 16-bit
//         samples reduced to 8; interlaced files decoded; the gAMA chunk (and
//         every other colour-management chunk) ignored: no gamma correction.
//   JPEG  baseline and progressive; grey, YCbCr, RGB, and CMYK/YCCK (converted
//         with the usual Adobe inverted-CMYK reading).
//   TIFF  the first image of the file, through libtiff's RGBA reader.
//   BMP   whatever SDL's reader takes: 1/4/8/16/24/32 bits, RLE4/RLE8, bitfields.
// Transparency: the kit keeps the stored colour of every pixel and drops its
// alpha (a tRNS chunk or an alpha channel simply goes unused), so a transparent
// pixel shows the colour it was saved with. The one exception is TIFF with
// unassociated alpha, which libtiff's RGBA reader hands over already multiplied
// by alpha. Opaque pictures, which is all the card ships, are unaffected.
//
// Refused like a decoding failure, before any pixel store or decoder row buffer
// is allocated: a width or height of 0, and more than KitPixelLimit() pixels
// (2^26, 64 megapixels, unless lowered). Files larger than 512 MiB are refused
// unread. What a picture may cost beyond its store is bounded per format: PNG
// reads only the chunks that make the picture (no text, ICC or unknown chunk is
// held in memory) and keeps libpng's chunk limits; JPEG stops at the first
// warning of damaged data and caps libjpeg's working memory at 512 MiB; TIFF is
// read a band of strips or tiles at a time (or, for a picture in one or a few
// strips, in place in its store); an uncompressed BMP whose rows cannot all be in
// the file is refused before SDL allocates its surface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/pixel_store.h"

// Format numbers, as the loader passes them.
enum KitFormat : int {
    KIT_FORMAT_BMP = 0,
    KIT_FORMAT_JPEG = 2,
    KIT_FORMAT_PNG = 3,
    KIT_FORMAT_TIFF = 5,
};

// Resample modes. Only nearest-neighbour exists (the loader asks for mode 1).
enum KitResampleMode : int { KIT_RESAMPLE_NEAREST = 1 };

// A pixel's colour; the fourth byte is always 255 and means nothing.
struct KitColor {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t reserved;
};

class KitImage {
public:
    KitImage() = default;
    KitImage(const KitImage&) = delete;
    KitImage& operator=(const KitImage&) = delete;

    // Reads the whole file into memory and decodes it as the given format.
    // False (and the image left empty) when the file cannot be read or decoded.
    bool LoadFile(const char* path, int format);

    // Decodes bytes in memory as the given format (the bytes are not kept).
    bool LoadMemory(const unsigned char* data, std::size_t size, int format);

    std::uint32_t GetWidth() const { return store_.Width(); }
    std::uint32_t GetHeight() const { return store_.Height(); }
    bool IsValid() const { return !store_.Empty(); }

    // Resizes in place to newWidth x newHeight. Nearest neighbour (mode 1):
    // destination (x, y) takes source (x * sx, y * sy) truncated, with
    // sx = width / newWidth and sy = height / newHeight rounded to float once,
    // x from the left and y from the bottom. False, image unchanged, for an empty
    // image, a zero or too large target, or an unknown mode.
    bool Resample(std::uint32_t newWidth, std::uint32_t newHeight, int mode);

    // Colour of pixel (x, y), x from the left, y from the bottom. The caller keeps
    // x < width and y < height (not checked: this sits in the loader's inner loop).
    KitColor GetPixelColor(std::uint32_t x, std::uint32_t y) const {
        const unsigned char* p = store_.Pixels() + (static_cast<std::size_t>(y) * store_.Width() + x) * 3;
        return KitColor{p[0], p[1], p[2], 255};
    }

    // Row y (from the bottom) of the store: width x 3 bytes, the colours that
    // GetPixelColor gives for (0, y) ... (width - 1, y), in that order.
    const unsigned char* Row(std::uint32_t y) const {
        return store_.Pixels() + static_cast<std::size_t>(y) * store_.Width() * 3;
    }

    // The bottom-up packed RGB store (null while empty).
    const unsigned char* Pixels() const { return store_.Pixels(); }

    // Frees the pixels; the image is empty afterwards.
    void Clear() { store_.Clear(); }

    // Hands the pixels over to the caller, who frees them with delete[] (they
    // were made with the global operator new[]); the image is empty afterwards.
    unsigned char* Release() { return store_.Release(); }

private:
    PixelStore store_;
};

// The largest file LoadFile reads: 512 MiB.
constexpr std::uint64_t KIT_MAX_FILE_BYTES = 512ull << 20;
