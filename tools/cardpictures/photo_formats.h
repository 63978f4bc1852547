// photo_formats.h - the pictures phones and browsers make that the card's own
// loader (image/) does not read, decoded for the conversion with their own
// libraries: WebP (libwebp: a still picture, or an animation's first frame),
// GIF (giflib: its first frame), HEIC and AVIF (libheif, in a build that has
// it: the Linux one), and PNG with transparency (libpng: the loader keeps the
// colour a transparent pixel was saved with, which is often black).
//
// Whatever is transparent is laid on white, as photo viewers and printers show
// it: each colour is mixed with white by its opacity (out = c * a + 255 *
// (1 - a), rounded), in the picture's own colour values.
//
// Every size is checked against the card's pixel limit (KitPixelLimit) from
// the file's header before any pixel store is allocated or anything decoded.
// The results are what the conversion takes: 3 bytes a pixel, bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/cardpictures/orientation.h"

enum class PhotoResult { kDecoded, kTooLarge, kDamaged, kNoMemory, kNoDecoder };

struct PhotoDecode {
    PhotoResult result = PhotoResult::kDamaged;
    std::uint64_t width = 0, height = 0;  // kTooLarge: the size the file states
    bool transparent = false;             // some pixel was not opaque: it is laid on white
    bool firstFrame = false;              // an animation: its first frame is the picture
    int orientation = 1;                  // as stored (a WebP's EXIF); HEIC and AVIF come upright
};

// Whether the pictures of a format (PictureFormat::name: "WebP", "GIF", "HEIC",
// "HEIF", "AVIF") are decoded here; DecodePhoto answers kNoDecoder for one this
// build has no decoder for (HEIC and AVIF on the web).
bool IsPhotoFormat(const char* format);
bool PhotoDecoderBuilt(const char* format);

// True for a PNG that may hold transparency: an alpha channel, or a tRNS chunk
// before its image data. Reads only the chunk headers.
bool PngMayBeTransparent(const unsigned char* bytes, std::size_t size);

// Decodes a file of that format ("PNG" for a PNG PngMayBeTransparent said yes
// to) into *picture; what happened is in *how (its result also returned).
PhotoResult DecodePhoto(const char* format, const unsigned char* bytes, std::size_t size, Picture* picture,
                        PhotoDecode* how);

// RGBA pixels, top row first, `stride` bytes a row, laid on white into a new
// picture. False when the size is past the card's limit or memory runs out.
// *transparent: whether any pixel was not opaque.
bool FlattenRgba(const unsigned char* rgba, std::uint32_t width, std::uint32_t height, std::size_t stride,
                 Picture* picture, bool* transparent);
