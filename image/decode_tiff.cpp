// decode_tiff.cpp - TIFF through libtiff, read from memory; the first image of
// the file only.
//
// libtiff reports through handlers rather than by jumping. Each handle gets its
// own silent handlers (TIFFOpenOptions); the process-wide ones are cleared too,
// for the few messages libtiff raises before a handle exists.
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "image/decoders.h"

namespace {

// No single libtiff allocation may exceed this (strips, tiles, tables).
constexpr tmsize_t kMaxSingleAllocation = 256 << 20;

struct TiffSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

tmsize_t TiffRead(thandle_t handle, void* target, tmsize_t length) {
    TiffSource* source = static_cast<TiffSource*>(handle);
    if (length <= 0 || source->offset >= source->size) return 0;
    std::size_t count = static_cast<std::size_t>(length);
    if (count > source->size - source->offset) count = source->size - source->offset;
    std::memcpy(target, source->data + source->offset, count);
    source->offset += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    TiffSource* source = static_cast<TiffSource*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = source->offset;
    else if (whence == SEEK_END) base = source->size;
    else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
    std::uint64_t target = base + offset;
    if (target < base) return static_cast<toff_t>(-1);  // wrapped round
    // Seeking past the end is allowed; reads there simply find nothing.
    source->offset = target > source->size ? source->size : static_cast<std::size_t>(target);
    return target;
}

int TiffClose(thandle_t) { return 0; }

toff_t TiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // handled: libtiff then calls no other handler
}

void SilenceLibtiffGlobally() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandlerExt(nullptr);
        TIFFSetWarningHandlerExt(nullptr);
    });
}

}  // namespace

bool DecodeTiff(const unsigned char* data, std::size_t size, DecodedPixels* out) {
    *out = DecodedPixels();
    if (size < 8) return false;
    SilenceLibtiffGlobally();

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);

    TiffSource source = {data, size, 0};
    // "r": read only; "m": never memory-map (the bytes are in memory already).
    // The open reads the first directory, which is the one the card shows.
    TIFF* tiff = TIFFClientOpenExt("memory", "rm", &source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                   TiffMap, TiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) return false;

    std::uint32_t width = 0, height = 0;
    char reason[1024];
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
        !KitSizeAcceptable(width, height) || !TIFFRGBAImageOK(tiff, reason)) {
        TIFFClose(tiff);
        return false;
    }

    // libtiff's RGBA reader handles every photometric and layout it knows and can
    // lay the rows out bottom first itself. Its raster is 4 bytes a pixel
    // (R, G, B, A in memory order on every host, read through TIFFGet*).
    std::size_t count = static_cast<std::size_t>(width) * height;
    std::uint32_t* raster = static_cast<std::uint32_t*>(std::malloc(count * sizeof(std::uint32_t)));
    unsigned char* pixels = raster != nullptr ? KitAllocatePixels(width, height) : nullptr;
    if (pixels == nullptr) {
        std::free(raster);
        TIFFClose(tiff);
        return false;
    }
    // stopOnError 1: a damaged strip fails the whole load instead of leaving holes.
    int ok = TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_BOTLEFT, 1);
    TIFFClose(tiff);
    if (!ok) {
        std::free(raster);
        KitFreePixels(pixels);
        return false;
    }
    unsigned char* p = pixels;
    for (std::size_t i = 0; i < count; ++i, p += 3) {
        std::uint32_t abgr = raster[i];
        p[0] = static_cast<unsigned char>(TIFFGetR(abgr));
        p[1] = static_cast<unsigned char>(TIFFGetG(abgr));
        p[2] = static_cast<unsigned char>(TIFFGetB(abgr));
    }
    std::free(raster);
    out->pixels = pixels;
    out->width = width;
    out->height = height;
    return true;
}
