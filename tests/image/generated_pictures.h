// generated_pictures.h - picture files the image tests and benchmarks make on
// the spot: JPEG and TIFF files written through libjpeg and libtiff, and small
// hostile files put together byte by byte (headers that claim far more than the
// file holds, chunks that declare gigabytes, data cut or overwritten).
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace picturegen {

using Bytes = std::vector<unsigned char>;

// Fills row y of a picture, counted from the TOP row (the order files store
// them in): width x 3 bytes of red, green, blue.
using RowFiller = std::function<void(int y, unsigned char* row, int width)>;

inline void PutBe32(Bytes* out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<unsigned char>(v >> shift));
}
inline void PutLe16(Bytes* out, std::uint32_t v) {
    out->push_back(static_cast<unsigned char>(v));
    out->push_back(static_cast<unsigned char>(v >> 8));
}
inline void PutLe32(Bytes* out, std::uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// ---------------------------------------------------------------------------
// PNG
// ---------------------------------------------------------------------------

// A PNG chunk with its length and checksum.
inline Bytes PngChunk(const char type[4], const Bytes& body) {
    Bytes out;
    PutBe32(&out, static_cast<std::uint32_t>(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(&out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    return out;
}

// 44 bytes: the signature, the header of a 1 x 1 RGB picture, then a chunk of
// the given type whose length field says 0x7FFFFFFF (2 GiB) over 3 bytes of data.
inline Bytes PngWithHugeChunk(const char type[4]) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBe32(&ihdr, 1);
    PutBe32(&ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Bytes chunk = PngChunk("IHDR", ihdr);
    out.insert(out.end(), chunk.begin(), chunk.end());
    PutBe32(&out, 0x7FFFFFFFu);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), {'a', 'b', 'c'});
    return out;
}

// ---------------------------------------------------------------------------
// BMP
// ---------------------------------------------------------------------------

// A BMP with a 40-byte info header (and a black 256-entry palette up to 8 bits
// a pixel) followed by `rows` as the pixel data, whatever the header claims.
inline Bytes Bmp(std::int32_t width, std::int32_t height, int bitsPerPixel, int compression, const Bytes& rows) {
    const std::uint32_t paletteBytes = bitsPerPixel <= 8 ? 4u << bitsPerPixel : 0;
    const std::uint32_t offset = 14 + 40 + paletteBytes;
    Bytes out = {'B', 'M'};
    PutLe32(&out, offset + static_cast<std::uint32_t>(rows.size()));
    PutLe32(&out, 0);
    PutLe32(&out, offset);
    PutLe32(&out, 40);
    PutLe32(&out, static_cast<std::uint32_t>(width));
    PutLe32(&out, static_cast<std::uint32_t>(height));
    PutLe16(&out, 1);
    PutLe16(&out, static_cast<std::uint32_t>(bitsPerPixel));
    PutLe32(&out, static_cast<std::uint32_t>(compression));
    for (int i = 0; i < 5; ++i) PutLe32(&out, 0);  // image size, resolution, colours
    out.resize(offset, 0);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// ---------------------------------------------------------------------------
// JPEG
// ---------------------------------------------------------------------------

// An RGB JPEG of width x height through libjpeg (4:2:0, as cameras write them).
inline Bytes EncodeJpeg(int width, int height, const RowFiller& fill, int quality = 90, bool progressive = false) {
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &memory, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes row(static_cast<std::size_t>(width) * 3);
    while (c.next_scanline < c.image_height) {
        fill(static_cast<int>(c.next_scanline), row.data(), width);
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&c, &rowPointer, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(memory, memory + size);
    std::free(memory);
    jpeg_destroy_compress(&c);
    return out;
}

// Offset of the marker segment of the given type (0xC0 ... 0xFE), walking the
// segments from the start; the offset of the 0xFF byte, or 0 when there is none.
inline std::size_t JpegSegment(const Bytes& jpeg, unsigned char marker) {
    std::size_t at = 2;  // after SOI
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        if (jpeg[at + 1] == marker) return at;
        if (jpeg[at + 1] == 0xDA) return 0;  // the scan: no more headers
        at += 2 + ((static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return 0;
}

// Where the entropy-coded data of the first scan starts.
inline std::size_t JpegScanData(const Bytes& jpeg) {
    std::size_t sos = JpegSegment(jpeg, 0xDA);
    if (sos == 0) return 0;
    return sos + 2 + ((static_cast<std::size_t>(jpeg[sos + 2]) << 8) | jpeg[sos + 3]);
}

// The file cut a third of the way into its first scan's data, with an end
// marker appended or not.
inline Bytes JpegCutInsideScan(const Bytes& jpeg, bool appendEndMarker) {
    const std::size_t scan = JpegScanData(jpeg);
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scan + (jpeg.size() - scan) / 3));
    if (appendEndMarker) out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The same file with its frame header claiming another size.
inline Bytes JpegClaimingSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    std::size_t sof = JpegSegment(jpeg, 0xC0);
    if (sof == 0) sof = JpegSegment(jpeg, 0xC2);
    if (sof == 0) return {};
    jpeg[sof + 5] = static_cast<unsigned char>(height >> 8);
    jpeg[sof + 6] = static_cast<unsigned char>(height);
    jpeg[sof + 7] = static_cast<unsigned char>(width >> 8);
    jpeg[sof + 8] = static_cast<unsigned char>(width);
    return jpeg;
}

// ---------------------------------------------------------------------------
// TIFF
// ---------------------------------------------------------------------------

// A little-endian 8-bit RGB TIFF put together by hand from ready strips:
// strip i is strips[i % strips.size()], so one compressed strip can stand for
// many. compression 1 (none) or 8 (deflate).
inline Bytes TiffFromStrips(std::uint32_t width, std::uint32_t height, std::uint32_t rowsPerStrip,
                            int compression, const std::vector<Bytes>& strips) {
    const std::uint32_t count = (height + rowsPerStrip - 1) / rowsPerStrip;
    const int kTags = 11;
    const std::uint32_t ifdSize = 2 + kTags * 12 + 4;
    const std::uint32_t bitsAt = 8 + ifdSize;
    const std::uint32_t offsetsAt = bitsAt + 6;
    const std::uint32_t countsAt = offsetsAt + 4 * count;
    std::uint32_t dataAt = countsAt + 4 * count;
    Bytes out = {'I', 'I', 42, 0};
    PutLe32(&out, 8);
    PutLe16(&out, kTags);
    auto tag = [&out](std::uint32_t id, std::uint32_t type, std::uint32_t n, std::uint32_t value) {
        PutLe16(&out, id);
        PutLe16(&out, type);
        PutLe32(&out, n);
        if (type == 3 && n == 1) {
            PutLe16(&out, value);
            PutLe16(&out, 0);
        } else {
            PutLe32(&out, value);
        }
    };
    const Bytes& first = strips[0];
    tag(256, 4, 1, width);
    tag(257, 4, 1, height);
    tag(258, 3, 3, bitsAt);
    tag(259, 3, 1, static_cast<std::uint32_t>(compression));
    tag(262, 3, 1, 2);  // RGB
    tag(273, 4, count, count == 1 ? dataAt : offsetsAt);
    tag(277, 3, 1, 3);
    tag(278, 4, 1, rowsPerStrip);
    tag(279, 4, count, count == 1 ? static_cast<std::uint32_t>(first.size()) : countsAt);
    tag(284, 3, 1, 1);  // chunky
    tag(317, 3, 1, 1);  // no predictor
    PutLe32(&out, 0);
    PutLe16(&out, 8);
    PutLe16(&out, 8);
    PutLe16(&out, 8);
    std::vector<std::uint32_t> offsets, sizes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Bytes& strip = strips[i % strips.size()];
        offsets.push_back(dataAt);
        sizes.push_back(static_cast<std::uint32_t>(strip.size()));
        dataAt += static_cast<std::uint32_t>(strip.size());
    }
    for (std::uint32_t v : offsets) PutLe32(&out, v);
    for (std::uint32_t v : sizes) PutLe32(&out, v);
    for (std::uint32_t i = 0; i < count; ++i) {
        const Bytes& strip = strips[i % strips.size()];
        out.insert(out.end(), strip.begin(), strip.end());
    }
    return out;
}

inline Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
    out.resize(size);
    return out;
}

// How a TIFF written through libtiff lays its picture out.
struct TiffLayout {
    std::uint32_t rowsPerStrip;  // 0 when tiled
    std::uint32_t tileEdge;      // square tiles of this edge, 0 for strips
    int orientation;             // ORIENTATION_TOPLEFT, ...
    int compression;             // COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE, ...
};

// An 8-bit RGB TIFF written by libtiff; the filler gives the rows in file order
// (row 0 first), whatever the orientation tag then says they mean. bigTiff:
// a BigTIFF (64-bit offsets, a 16-byte header) instead of a classic TIFF.
inline Bytes WriteTiff(int width, int height, const TiffLayout& layout, const RowFiller& fill, bool bigTiff = false) {
    char path[] = "/tmp/card-tiff-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    TIFF* tiff = TIFFOpen(path, bigTiff ? "w8" : "w");
    if (tiff == nullptr) {
        unlink(path);
        return {};
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    Bytes picture(rowBytes * height);
    for (int y = 0; y < height; ++y) fill(y, picture.data() + y * rowBytes, width);
    bool ok = true;
    if (layout.tileEdge == 0) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
        for (int y = 0; y < height && ok; ++y) ok = TIFFWriteScanline(tiff, picture.data() + y * rowBytes, y, 0) == 1;
    } else {
        const std::uint32_t edge = layout.tileEdge;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, edge);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, edge);
        Bytes tile(static_cast<std::size_t>(edge) * edge * 3);
        for (std::uint32_t ty = 0; ty < static_cast<std::uint32_t>(height) && ok; ty += edge) {
            for (std::uint32_t tx = 0; tx < static_cast<std::uint32_t>(width) && ok; tx += edge) {
                std::fill(tile.begin(), tile.end(), 0);
                for (std::uint32_t y = 0; y < edge && ty + y < static_cast<std::uint32_t>(height); ++y) {
                    for (std::uint32_t x = 0; x < edge && tx + x < static_cast<std::uint32_t>(width); ++x) {
                        std::memcpy(&tile[(y * edge + x) * 3], &picture[(ty + y) * rowBytes + (tx + x) * 3], 3);
                    }
                }
                ok = TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0) >= 0;
            }
        }
    }
    TIFFClose(tiff);
    Bytes out;
    if (ok) {
        std::FILE* f = std::fopen(path, "rb");
        if (f != nullptr) {
            unsigned char chunk[65536];
            std::size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
            std::fclose(f);
        }
    }
    unlink(path);
    return out;
}

}  // namespace picturegen
