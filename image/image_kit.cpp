// image_kit.cpp - the kit image: loading, resampling, the pixel store.
#include "image/image_kit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "image/decoders.h"
#include "resources/resources.h"

namespace {

constexpr std::uint64_t kDefaultPixelLimit = 1ull << 28;
std::uint64_t kitPixelLimit = kDefaultPixelLimit;

// Reads a regular file whole. Anything that is not a regular file (a folder, a
// pipe, a device) is refused rather than read, so a stray path can never block.
unsigned char* ReadWholeFile(const char* path, std::size_t* size) {
    *size = 0;
    if (path == nullptr || path[0] == '\0') return nullptr;
#ifdef _WIN32
    // Windows knows neither flag (its files are not inherited by default and
    // there are no FIFOs to block on); binary mode keeps the bytes unchanged.
    int fd = ::open(path, O_RDONLY | O_BINARY);
#else
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
#endif
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > KIT_MAX_FILE_BYTES) {
        ::close(fd);
        return nullptr;
    }
    std::size_t expected = static_cast<std::size_t>(info.st_size);
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(expected));
    if (bytes == nullptr) {
        ::close(fd);
        return nullptr;
    }
    std::size_t got = 0;
    while (got < expected) {
        ssize_t n = ::read(fd, bytes + got, expected - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file shrank under us, or a read error
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got == 0) {
        std::free(bytes);
        return nullptr;
    }
    *size = got;
    return bytes;
}

}  // namespace

std::uint64_t KitPixelLimit() { return kitPixelLimit; }

void KitSetPixelLimit(std::uint64_t pixels) { kitPixelLimit = pixels == 0 ? kDefaultPixelLimit : pixels; }

bool KitSizeAcceptable(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return false;
    if (width > kitPixelLimit || height > kitPixelLimit) return false;
    return width * height <= kitPixelLimit;
}

unsigned char* KitAllocatePixels(std::uint32_t width, std::uint32_t height) {
    if (!KitSizeAcceptable(width, height)) return nullptr;
    std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * 3;
    if (bytes > SIZE_MAX) return nullptr;
    return new (std::nothrow) unsigned char[static_cast<std::size_t>(bytes)];
}

void KitFreePixels(unsigned char* pixels) { delete[] pixels; }

KitImage::~KitImage() { Clear(); }

void KitImage::Clear() {
    KitFreePixels(pixels_);
    pixels_ = nullptr;
    width_ = 0;
    height_ = 0;
}

unsigned char* KitImage::Detach() {
    unsigned char* pixels = pixels_;
    pixels_ = nullptr;
    width_ = 0;
    height_ = 0;
    return pixels;
}

void KitImage::Adopt(unsigned char* pixels, std::uint32_t width, std::uint32_t height) {
    Clear();
    pixels_ = pixels;
    width_ = width;
    height_ = height;
}

bool KitImage::LoadMemory(const unsigned char* data, std::size_t size, int format) {
    Clear();
    if (data == nullptr || size == 0) return false;
    DecodedPixels decoded;
    bool ok = false;
    switch (format) {
        case KIT_FORMAT_BMP: ok = DecodeBmp(data, size, &decoded); break;
        case KIT_FORMAT_JPEG: ok = DecodeJpeg(data, size, &decoded); break;
        case KIT_FORMAT_PNG: ok = DecodePng(data, size, &decoded); break;
        case KIT_FORMAT_TIFF: ok = DecodeTiff(data, size, &decoded); break;
        default: return false;
    }
    if (!ok || decoded.pixels == nullptr) {
        KitFreePixels(decoded.pixels);
        return false;
    }
    // A decoder never hands over a store the size rules forbid; checked once more
    // here so that no later arithmetic has to doubt it.
    if (!KitSizeAcceptable(decoded.width, decoded.height)) {
        KitFreePixels(decoded.pixels);
        return false;
    }
    Adopt(decoded.pixels, decoded.width, decoded.height);
    return true;
}

bool KitImage::LoadFile(const char* path, int format) {
    Clear();
    std::size_t size = 0;
    unsigned char* bytes = ReadWholeFile(path, &size);
    if (bytes == nullptr) return false;
    bool ok = LoadMemory(bytes, size, format);
    std::free(bytes);
    return ok;
}

bool KitImage::LoadResource(const EmbeddedResource* resource, int format) {
    Clear();
    if (resource == nullptr || resource->data == nullptr) return false;
    return LoadMemory(resource->data, resource->size, format);
}

bool KitImage::Resample(std::uint32_t newWidth, std::uint32_t newHeight, int mode) {
    if (mode != KIT_RESAMPLE_NEAREST || pixels_ == nullptr) return false;
    if (newWidth == width_ && newHeight == height_) return true;
    unsigned char* target = KitAllocatePixels(newWidth, newHeight);
    if (target == nullptr) return false;

    // The steps are rounded to float once; each product is taken exactly (a
    // double holds it: both factors are far below 2^28 / 2^24 bits) and truncated.
    const float sx = static_cast<float>(static_cast<double>(width_) / newWidth);
    const float sy = static_cast<float>(static_cast<double>(height_) / newHeight);
    const std::size_t sourceRow = static_cast<std::size_t>(width_) * 3;

    // Column lookup made once, then every row reuses it.
    std::uint32_t* columns = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * newWidth));
    if (columns == nullptr) {
        KitFreePixels(target);
        return false;
    }
    for (std::uint32_t x = 0; x < newWidth; ++x) {
        std::uint64_t sxIndex = static_cast<std::uint64_t>(static_cast<double>(x) * sx);
        if (sxIndex >= width_) sxIndex = width_ - 1;  // float rounding must never leave the picture
        columns[x] = static_cast<std::uint32_t>(sxIndex * 3);
    }
    unsigned char* out = target;
    for (std::uint32_t y = 0; y < newHeight; ++y) {
        std::uint64_t syIndex = static_cast<std::uint64_t>(static_cast<double>(y) * sy);
        if (syIndex >= height_) syIndex = height_ - 1;
        const unsigned char* row = pixels_ + static_cast<std::size_t>(syIndex) * sourceRow;
        for (std::uint32_t x = 0; x < newWidth; ++x) {
            const unsigned char* p = row + columns[x];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out += 3;
        }
    }
    std::free(columns);
    Adopt(target, newWidth, newHeight);
    return true;
}
