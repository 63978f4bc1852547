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
#include "image/tiff_memory.h"

namespace {

// No single libtiff allocation may exceed this (strips, tiles, tables).
constexpr tmsize_t kMaxSingleAllocation = 256 << 20;
// The fewest rows a band is read in (see ReadPicture).
constexpr std::uint32_t kMinBandRows = 64;

void SilenceLibtiffGlobally() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandlerExt(nullptr);
        TIFFSetWarningHandlerExt(nullptr);
    });
}

// libtiff's RGBA reader handles every photometric and layout it knows. Its
// raster is 4 bytes a pixel (R, G, B, A in memory order on every host, read
// through TIFFGet*); the store keeps 3.
void RasterRowToStore(const std::uint32_t* raster, std::uint32_t width, unsigned char* target) {
    for (std::uint32_t x = 0; x < width; ++x, target += 3) {
        const std::uint32_t abgr = raster[x];
        target[0] = static_cast<unsigned char>(TIFFGetR(abgr));
        target[1] = static_cast<unsigned char>(TIFFGetG(abgr));
        target[2] = static_cast<unsigned char>(TIFFGetB(abgr));
    }
}

// The picture in one call, bottom row first, into a buffer of 4 bytes a pixel
// that then becomes the store itself: each pixel's 4 bytes are packed down to 3
// in place (pixel i is read from 4 i before 3 i .. 3 i + 2 is written, and no
// later read looks below 4 (i + 1)). Peak: 4 bytes a pixel, not 3 + 4.
bool ReadWhole(TIFFRGBAImage* reader, std::uint32_t width, std::uint32_t height, PixelStore* store) {
    if (!store->AllocateWorking(width, height, 4)) return false;
    unsigned char* buffer = store->Pixels();
    reader->req_orientation = ORIENTATION_BOTLEFT;
    reader->row_offset = 0;
    reader->col_offset = 0;
    // new[] storage is aligned for any fundamental type; libtiff writes it as uint32_t.
    if (!TIFFRGBAImageGet(reader, reinterpret_cast<std::uint32_t*>(buffer), width, height)) {
        store->Clear();
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t abgr;
        std::memcpy(&abgr, buffer + i * 4, 4);
        buffer[i * 3] = static_cast<unsigned char>(TIFFGetR(abgr));
        buffer[i * 3 + 1] = static_cast<unsigned char>(TIFFGetG(abgr));
        buffer[i * 3 + 2] = static_cast<unsigned char>(TIFFGetB(abgr));
    }
    return true;
}

// The picture in bands of whole strips or tile rows, each through a small
// raster into its place in the store, so the cost beyond the store is one band.
// Bands begin on strip (tile) boundaries, so libtiff decodes every strip once.
// The rows of a band come in file order (libtiff is asked for no vertical flip);
// a file that starts at the top row puts its row r at store row height - 1 - r.
// A sideways mirror (the *RIGHT orientations) libtiff still applies per row.
bool ReadInBands(TIFFRGBAImage* reader, std::uint32_t width, std::uint32_t height, std::uint32_t band,
                 PixelStore* store) {
    const bool topFirst = reader->orientation == ORIENTATION_TOPLEFT || reader->orientation == ORIENTATION_TOPRIGHT ||
                          reader->orientation == ORIENTATION_LEFTTOP || reader->orientation == ORIENTATION_RIGHTTOP;
    reader->req_orientation = topFirst ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT;
    reader->col_offset = 0;
    std::uint32_t* raster =
        static_cast<std::uint32_t*>(std::malloc(static_cast<std::size_t>(width) * band * sizeof(std::uint32_t)));
    unsigned char* pixels = raster != nullptr && store->Allocate(width, height) ? store->Pixels() : nullptr;
    if (pixels == nullptr) {
        std::free(raster);
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (std::uint32_t first = 0; first < height; first += band) {
        const std::uint32_t rows = height - first < band ? height - first : band;
        reader->row_offset = static_cast<int>(first);
        if (!TIFFRGBAImageGet(reader, raster, width, rows)) {
            std::free(raster);
            store->Clear();
            return false;
        }
        for (std::uint32_t j = 0; j < rows; ++j) {
            const std::uint32_t fileRow = first + j;
            const std::uint32_t storeRow = topFirst ? height - 1 - fileRow : fileRow;
            RasterRowToStore(raster + static_cast<std::size_t>(j) * width, width, pixels + storeRow * rowBytes);
        }
    }
    std::free(raster);
    return true;
}

// Rows libtiff decodes as one piece: a strip, or a row of tiles.
std::uint32_t RowsPerPiece(TIFF* tiff, std::uint32_t height) {
    std::uint32_t rows = 0;
    if (TIFFIsTiled(tiff)) {
        if (!TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows)) return 0;
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    }
    return rows < height ? rows : height;
}

// Reads the whole picture into the store, bottom row first; false (the store
// empty) on failure.
bool ReadPicture(TIFF* tiff, TIFFRGBAImage* reader, std::uint32_t width, std::uint32_t height, PixelStore* store) {
    const std::uint32_t piece = RowsPerPiece(tiff, height);
    if (piece == 0) return false;
    // Bands of at least kMinBandRows rows keep the calls few; a band that would
    // hold a quarter of the picture or more costs as much as reading it whole in
    // place, which is then done.
    std::uint64_t band = piece;
    if (band < kMinBandRows) band = (kMinBandRows + piece - 1) / piece * piece;
    if (band * 4 >= height) return ReadWhole(reader, width, height, store);
    return ReadInBands(reader, width, height, static_cast<std::uint32_t>(band), store);
}

}  // namespace

bool DecodeTiff(const unsigned char* data, std::size_t size, PixelStore* out) {
    out->Clear();
    if (size < 8) return false;
    SilenceLibtiffGlobally();

    TiffMemory source = {data, size, 0};
    // The open reads the first directory, which is the one the card shows.
    TIFF* tiff = OpenTiffMemory(&source, kMaxSingleAllocation);
    if (tiff == nullptr) return false;

    std::uint32_t width = 0, height = 0;
    char reason[1024];
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
        !KitSizeAcceptable(width, height) || !TIFFRGBAImageOK(tiff, reason)) {
        TIFFClose(tiff);
        return false;
    }
    // stopOnError 1: a damaged strip or tile fails the whole load instead of
    // leaving a hole in the picture.
    TIFFRGBAImage reader;
    if (!TIFFRGBAImageBegin(&reader, tiff, 1, reason)) {
        TIFFClose(tiff);
        return false;
    }
    const bool read = ReadPicture(tiff, &reader, width, height, out);
    TIFFRGBAImageEnd(&reader);
    TIFFClose(tiff);
    return read;
}
