// tiff_memory.cpp - libtiff's client callbacks over bytes in memory.
#include "image/tiff_memory.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

tmsize_t TiffRead(thandle_t handle, void* target, tmsize_t length) {
    TiffMemory* source = static_cast<TiffMemory*>(handle);
    if (length <= 0 || source->offset >= source->size) return 0;
    std::size_t count = static_cast<std::size_t>(length);
    if (count > source->size - source->offset) count = source->size - source->offset;
    std::memcpy(target, source->data + source->offset, count);
    source->offset += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    TiffMemory* source = static_cast<TiffMemory*>(handle);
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

toff_t TiffSize(thandle_t handle) { return static_cast<TiffMemory*>(handle)->size; }

// The bytes are in memory already, so libtiff is told they are "mapped": it
// then reads strips and tiles where they lie instead of copying each one, and
// only ever reads there in read-only mode (a strip whose bits need reversing is
// copied first). It also spares libtiff 4.5's unmapped path for uncompressed
// tiles, which refuses every such tile as the wrong size.
int TiffMap(thandle_t handle, void** base, toff_t* size) {
    TiffMemory* source = static_cast<TiffMemory*>(handle);
    *base = const_cast<unsigned char*>(source->data);
    *size = source->size;
    return 1;
}
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // handled: libtiff then calls no other handler
}

}  // namespace

TIFF* OpenTiffMemory(TiffMemory* source, tmsize_t maxSingleAllocation) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxSingleAllocation);
    TIFF* tiff = TIFFClientOpenExt("memory", "r", source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                   TiffMap, TiffUnmap, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}
