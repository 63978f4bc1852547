// pixel_store.h - the one pixel store of the imaging kit and its decoders.
//
// Layout of a decoded picture (this is its one description; the kit, the
// loader's RgbImage and every decoder keep it): width x height pixels, 3 bytes
// each (red, green, blue, 8 bits), rows of width x 3 bytes with no gap, row 0
// (the first in memory) the BOTTOM row of the picture, rows going up. Pixel
// (i, j), column i from the left, row j from the bottom, is at
// (j * width + i) * 3.
// Ownership: a PixelStore owns its pixels and frees them when it is destroyed,
// cleared or made anew; Release hands them to the caller instead (the loader's
// RgbImage), who frees them with delete[] (they are made with the global
// operator new[]). That is the only other way out.
// Limits: no store is made with an edge of 0 or more than KitPixelLimit()
// pixels (2^26 unless lowered), checked before any memory is set aside.
//
// The decoders fill a store and the kit keeps one; both depend on this file,
// neither on the other.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest pixel count the kit will decode or resample to. Tests and the
// fuzzer may lower it; 0 restores the default of 2^26.
std::uint64_t KitPixelLimit();
void KitSetPixelLimit(std::uint64_t pixels);

// True when a width x height image may be held: neither edge 0, and no more
// than KitPixelLimit() pixels.
bool KitSizeAcceptable(std::uint64_t width, std::uint64_t height);

class PixelStore {
public:
    PixelStore() = default;
    ~PixelStore() { Clear(); }
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    // A store of width x height in place of what it held, its bytes
    // uninitialised. False, and the store empty, when the size is not
    // acceptable or memory runs out.
    bool Allocate(std::uint32_t width, std::uint32_t height) { return AllocateWorking(width, height, 3); }

    // The same for a decoder that first fills width x height x bytesPerPixel
    // bytes (1 to 8) and then packs them down to 3 a pixel in place: the result
    // is then a store like any other (only its allocation is larger).
    bool AllocateWorking(std::uint32_t width, std::uint32_t height, unsigned bytesPerPixel);

    unsigned char* Pixels() const { return pixels_; }  // null while empty
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    bool Empty() const { return pixels_ == nullptr; }

    // Frees the pixels; the store is empty afterwards.
    void Clear();

    // Hands the pixels over to the caller, who frees them with delete[]; the
    // store is empty afterwards.
    unsigned char* Release();

    // Takes the other store's pixels (which is empty afterwards), freeing its own.
    void Take(PixelStore& other);

private:
    unsigned char* pixels_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};
