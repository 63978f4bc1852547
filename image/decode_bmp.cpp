// decode_bmp.cpp - BMP through SDL2's reader (SDL_LoadBMP_RW), read from memory.
//
// SDL's reader needs no SDL_Init and reports only through SDL_GetError, which
// the kit never prints. SDL allocates the surface itself from the header's size,
// so that size is checked here first, from the header, against the kit's limit.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "image/decoders.h"

namespace {

std::uint32_t ReadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t ReadLe16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The picture size the header announces (OS/2 core header or any later one).
// False when the header is too short to say.
bool BmpHeaderSize(const unsigned char* data, std::size_t size, std::uint64_t* width, std::uint64_t* height) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
    std::uint32_t headerSize = ReadLe32(data + 14);
    if (headerSize == 12) {
        *width = ReadLe16(data + 18);
        *height = ReadLe16(data + 20);
        return true;
    }
    if (headerSize < 16 || size < 26) return false;
    std::int64_t w = static_cast<std::int32_t>(ReadLe32(data + 18));
    std::int64_t h = static_cast<std::int32_t>(ReadLe32(data + 22));
    if (w < 0) w = -w;  // SDL refuses these itself; the size check stays sound
    if (h < 0) h = -h;  // top-down file
    *width = static_cast<std::uint64_t>(w);
    *height = static_cast<std::uint64_t>(h);
    return true;
}

}  // namespace

bool DecodeBmp(const unsigned char* data, std::size_t size, DecodedPixels* out) {
    *out = DecodedPixels();
    std::uint64_t announcedWidth = 0, announcedHeight = 0;
    if (!BmpHeaderSize(data, size, &announcedWidth, &announcedHeight)) return false;
    if (!KitSizeAcceptable(announcedWidth, announcedHeight)) return false;
    if (size > static_cast<std::size_t>(INT32_MAX)) return false;

    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (stream == nullptr) return false;
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);  // 1: closes the stream
    if (loaded == nullptr) return false;

    // Whatever SDL made (palette, 16-bit, 32-bit with or without alpha), one
    // conversion gives packed R, G, B bytes; alpha is dropped, colour kept.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (rgb == nullptr) return false;

    const std::uint32_t width = static_cast<std::uint32_t>(rgb->w);
    const std::uint32_t height = static_cast<std::uint32_t>(rgb->h);
    unsigned char* pixels = (rgb->w > 0 && rgb->h > 0) ? KitAllocatePixels(width, height) : nullptr;
    if (pixels == nullptr) {
        SDL_FreeSurface(rgb);
        return false;
    }
    // SDL surfaces run top row first, with a padded pitch; the store is bottom-up.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    SDL_LockSurface(rgb);
    const unsigned char* source = static_cast<const unsigned char*>(rgb->pixels);
    for (std::uint32_t r = 0; r < height; ++r) {
        std::memcpy(pixels + static_cast<std::size_t>(height - 1 - r) * rowBytes,
                    source + static_cast<std::size_t>(r) * static_cast<std::size_t>(rgb->pitch), rowBytes);
    }
    SDL_UnlockSurface(rgb);
    SDL_FreeSurface(rgb);
    out->pixels = pixels;
    out->width = width;
    out->height = height;
    return true;
}
