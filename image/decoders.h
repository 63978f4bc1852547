// decoders.h - the kit's format decoders (internal to image/).
//
// Each decoder turns bytes in memory into a pixel store of the kit's layout:
// packed RGB, 3 bytes a pixel, rows with no gap, row 0 the BOTTOM row. The store
// is made with KitAllocatePixels and handed to the caller in *out, who frees it
// with KitFreePixels. On failure the decoder frees whatever it made,
// leaves *out empty, prints nothing and returns false.
#pragma once

#include <cstddef>
#include <cstdint>

struct DecodedPixels {
    unsigned char* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

bool DecodePng(const unsigned char* data, std::size_t size, DecodedPixels* out);
bool DecodeJpeg(const unsigned char* data, std::size_t size, DecodedPixels* out);
bool DecodeTiff(const unsigned char* data, std::size_t size, DecodedPixels* out);
bool DecodeBmp(const unsigned char* data, std::size_t size, DecodedPixels* out);

// True when a width x height image may be held: neither edge 0, and no more
// than KitPixelLimit() pixels. Checked before anything of that size is made.
bool KitSizeAcceptable(std::uint64_t width, std::uint64_t height);

// A store of width x height x 3 bytes, uninitialised, made with the global
// operator new[] (so a loader record may take it over), or null when the size
// is not acceptable or memory runs out.
unsigned char* KitAllocatePixels(std::uint32_t width, std::uint32_t height);

// The same for a decoder that first fills width x height x bytesPerPixel bytes
// (1 to 8) and then packs them down to 3 a pixel in place: the result is then a
// store like any other (only its allocation is larger), freed with KitFreePixels.
unsigned char* KitAllocateWorkingPixels(std::uint32_t width, std::uint32_t height, unsigned bytesPerPixel);

// Frees a store from KitAllocatePixels (null is fine).
void KitFreePixels(unsigned char* pixels);
