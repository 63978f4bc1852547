// tiff_memory.h - libtiff reading a file that is already in memory: the
// callbacks over a block of bytes, and the open with every message silenced.
// For the TIFF decoder and for the tools that read a TIFF's tags.
#pragma once

#include <tiffio.h>

#include <cstddef>

struct TiffMemory {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;  // where the next read starts
};

// Opens the bytes read only, with no message from libtiff for this handle and
// no single allocation of libtiff's above maxSingleAllocation. The open reads
// the first directory. The bytes count as "mapped": strips and tiles are read
// where they lie. `source` must outlive the handle. Null when libtiff refuses
// the bytes (or has no memory for its options).
TIFF* OpenTiffMemory(TiffMemory* source, tmsize_t maxSingleAllocation);
