// pixel_store.cpp - the kit's pixel store and its size rules.
#include "image/pixel_store.h"

#include <new>

namespace {

constexpr std::uint64_t kDefaultPixelLimit = 1ull << 26;
std::uint64_t kitPixelLimit = kDefaultPixelLimit;
// Per thread: pictures are decoded ahead on a thread of their own.
thread_local std::uint64_t refusedWidth = 0;
thread_local std::uint64_t refusedHeight = 0;

}  // namespace

std::uint64_t KitPixelLimit() { return kitPixelLimit; }

void KitSetPixelLimit(std::uint64_t pixels) { kitPixelLimit = pixels == 0 ? kDefaultPixelLimit : pixels; }

bool KitSizeAcceptable(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return false;
    // Bounding each edge first keeps the product from wrapping: at the default limit both are at
    // most 2^26, so it is at most 2^52.
    if (width <= kitPixelLimit && height <= kitPixelLimit && width * height <= kitPixelLimit) return true;
    refusedWidth = width;
    refusedHeight = height;
    return false;
}

bool KitRefusedSize(std::uint64_t* width, std::uint64_t* height) {
    // A width of 0 can stand for "nothing refused" because KitSizeAcceptable returns before
    // recording a size with a zero edge.
    if (refusedWidth == 0) return false;
    *width = refusedWidth;
    *height = refusedHeight;
    return true;
}

void KitForgetRefusedSize() {
    refusedWidth = 0;
    refusedHeight = 0;
}

bool PixelStore::AllocateWorking(std::uint32_t width, std::uint32_t height, unsigned bytesPerPixel) {
    // Clearing first means every failure below leaves the store empty, with the old pixels already
    // gone.
    Clear();
    if (!KitSizeAcceptable(width, height) || bytesPerPixel == 0 || bytesPerPixel > 8) return false;
    // Widened before multiplying, so the product is 64-bit: 8192 x 8192 at 8 bytes gives 2^29.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * bytesPerPixel;
    if (bytes > SIZE_MAX) return false;
    pixels_ = new (std::nothrow) unsigned char[static_cast<std::size_t>(bytes)];
    if (pixels_ == nullptr) return false;
    width_ = width;
    height_ = height;
    return true;
}

void PixelStore::Clear() {
    delete[] pixels_;
    pixels_ = nullptr;
    width_ = 0;
    height_ = 0;
}

unsigned char* PixelStore::Release() {
    unsigned char* pixels = pixels_;
    // With the pointer null, the destructor's delete[] does nothing to the pixels handed out.
    pixels_ = nullptr;
    width_ = 0;
    height_ = 0;
    return pixels;
}

void PixelStore::Take(PixelStore& other) {
    // Taking from itself must stop here, since Clear would free the very pixels to be kept.
    if (&other == this) return;
    Clear();
    pixels_ = other.pixels_;
    width_ = other.width_;
    height_ = other.height_;
    other.pixels_ = nullptr;
    other.width_ = 0;
    other.height_ = 0;
}
