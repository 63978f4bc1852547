// decode_bmp.cpp - BMP through SDL2's reader (SDL_LoadBMP_RW), read from memory.
//
// SDL's reader needs no SDL_Init and reports only through SDL_GetError, which
// the kit never prints. SDL allocates its surface itself from the header's
// size, so the header is read here first: the size is checked against the kit's
// limit, and a file whose uncompressed rows cannot all be there (a few dozen
// bytes declaring a huge picture) is refused before SDL allocates anything.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "image/decoders.h"

namespace {

constexpr std::uint32_t kRle8 = 1, kRle4 = 2;  // the two compressions SDL decodes

std::uint32_t ReadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t ReadLe16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct BmpHeader {
    std::uint64_t width = 0, height = 0;  // height without its sign
    std::uint32_t pixelOffset = 0;         // where the rows start
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
};

// What the header announces (OS/2 core header or any later one). False when
// the header is too short to say.
bool ReadBmpHeader(const unsigned char* data, std::size_t size, BmpHeader* header) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
    header->pixelOffset = ReadLe32(data + 10);
    std::uint32_t headerSize = ReadLe32(data + 14);
    if (headerSize == 12) {
        header->width = ReadLe16(data + 18);
        header->height = ReadLe16(data + 20);
        header->bitsPerPixel = ReadLe16(data + 24);
        header->compression = 0;
        return true;
    }
    if (headerSize < 16 || size < 30) return false;  // through the bit count
    std::int64_t w = static_cast<std::int32_t>(ReadLe32(data + 18));
    std::int64_t h = static_cast<std::int32_t>(ReadLe32(data + 22));
    if (w < 0) w = -w;  // SDL refuses these itself; the size check stays sound
    if (h < 0) h = -h;  // top-down file
    header->width = static_cast<std::uint64_t>(w);
    header->height = static_cast<std::uint64_t>(h);
    header->bitsPerPixel = ReadLe16(data + 28);
    header->compression = headerSize >= 20 && size >= 34 ? ReadLe32(data + 30) : 0;
    return true;
}

// False when the rows of an uncompressed file cannot fit in its bytes, as SDL
// reads them: every row padded to 4 bytes, the last one without its padding.
// Compressed rows (RLE) can be any length; a bit count SDL refuses is left to it.
bool RowsCanBeThere(const BmpHeader& header, std::size_t size) {
    if (header.compression == kRle8 || header.compression == kRle4) return true;
    const std::uint64_t bits = header.bitsPerPixel;
    if (bits == 0 || bits > 32) return true;
    const std::uint64_t rowBytes = (header.width * bits + 7) / 8;
    const std::uint64_t paddedRow = (rowBytes + 3) / 4 * 4;
    const std::uint64_t needed = header.pixelOffset + (header.height - 1) * paddedRow + rowBytes;
    return needed <= size;
}

// Swaps row r with row height - 1 - r: SDL's top-first rows become the store's
// bottom-first order, through a small buffer on the stack.
void TurnRowsOver(unsigned char* pixels, std::size_t rowBytes, std::uint32_t height) {
    unsigned char chunk[4096];
    for (std::uint32_t r = 0; r < height / 2; ++r) {
        unsigned char* a = pixels + r * rowBytes;
        unsigned char* b = pixels + (height - 1 - r) * static_cast<std::size_t>(rowBytes);
        for (std::size_t done = 0; done < rowBytes; done += sizeof chunk) {
            std::size_t n = rowBytes - done < sizeof chunk ? rowBytes - done : sizeof chunk;
            std::memcpy(chunk, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, chunk, n);
        }
    }
}

}  // namespace

bool DecodeBmp(const unsigned char* data, std::size_t size, PixelStore* out) {
    out->Clear();
    BmpHeader header;
    if (!ReadBmpHeader(data, size, &header)) return false;
    if (!KitSizeAcceptable(header.width, header.height)) return false;
    if (!RowsCanBeThere(header, size)) return false;
    if (size > static_cast<std::size_t>(INT32_MAX)) return false;

    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (stream == nullptr) return false;
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);  // 1: closes the stream
    if (loaded == nullptr) return false;
    if (loaded->w <= 0 || loaded->h <= 0 ||
        !KitSizeAcceptable(static_cast<std::uint32_t>(loaded->w), static_cast<std::uint32_t>(loaded->h))) {
        SDL_FreeSurface(loaded);
        return false;
    }
    const std::uint32_t width = static_cast<std::uint32_t>(loaded->w);
    const std::uint32_t height = static_cast<std::uint32_t>(loaded->h);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;

    // Whatever SDL made (palette, 16-bit, 32-bit with or without alpha), one blit
    // writes it as packed R, G, B bytes straight into the store, seen by SDL as
    // a surface over the store's own memory; no second full-size copy is made.
    // Blending is off, so alpha is dropped and each pixel's colour kept.
    unsigned char* pixels = out->Allocate(width, height) ? out->Pixels() : nullptr;
    SDL_Surface* store = pixels != nullptr ? SDL_CreateRGBSurfaceWithFormatFrom(pixels, loaded->w, loaded->h, 24,
                                                                                static_cast<int>(rowBytes),
                                                                                SDL_PIXELFORMAT_RGB24)
                                           : nullptr;
    bool ok = store != nullptr && SDL_SetSurfaceBlendMode(loaded, SDL_BLENDMODE_NONE) == 0 &&
              SDL_SetColorKey(loaded, SDL_FALSE, 0) == 0 && SDL_BlitSurface(loaded, nullptr, store, nullptr) == 0;
    SDL_FreeSurface(store);
    SDL_FreeSurface(loaded);
    if (!ok) {
        out->Clear();
        return false;
    }
    TurnRowsOver(pixels, rowBytes, height);
    return true;
}
