// orientation.h - photos turned upright: the orientation a JPEG (its EXIF
// Orientation tag) or a TIFF (its own orientation tag) says it was taken in,
// and the decoded picture turned to match.
//
// The eight values are those of TIFF and EXIF, each naming where the stored
// picture's first row and first column belong when it is shown:
//   1 top, left (upright)       5 left, top    (mirrored along the main diagonal)
//   2 top, right (mirrored)     6 right, top   (a portrait photo: turned clockwise)
//   3 bottom, right (upside down) 7 right, bottom (mirrored along the other diagonal)
//   4 bottom, left (flipped)    8 left, bottom (turned counter-clockwise)
// 5 to 8 swap the width and the height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The orientation a picture of the kit's format kitFormat says it has, 1 to 8;
// 1 when it says none, an invalid one, or cannot be read. Only reads bytes.
int StoredOrientation(const unsigned char* bytes, std::size_t size, int kitFormat);

// The orientation EXIF data says (a WebP's EXIF chunk: the TIFF structure,
// with or without the "Exif\0\0" header JPEG puts before it), 1 to 8.
int ExifOrientation(const unsigned char* bytes, std::size_t size);

// A picture as the kit decodes it: 3 bytes a pixel, bottom row first.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::unique_ptr<unsigned char[]> pixels;
};

// Turns a picture decoded by the kit from a file of kitFormat whose stored
// orientation is `orientation` so that it stands upright. False (picture
// unchanged) when the memory for the turned copy cannot be had.
bool TurnUpright(Picture* picture, int orientation, int kitFormat);
