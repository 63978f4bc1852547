// picture_format.h - what kind of picture a file holds, read from its first
// bytes (the signature every format starts with), whatever its name says.
//
// The four formats the imaging kit decodes are named by their kit numbers; a few
// common formats it cannot decode are recognised too, so that a person can be
// told what their file is (a GIF, a WebP, a HEIC photo) rather than only that it
// is not one of the four.
#pragma once

#include <cstddef>

struct PictureFormat {
    int kitFormat;     // KIT_FORMAT_* for a format the kit decodes, -1 otherwise
    const char* name;  // "PNG", "JPEG", "TIFF", "BMP", "GIF", ...; null: not a picture we know
};

// The format of a picture that starts with these bytes (give at least the first
// 32, or the whole file when it is shorter).
PictureFormat PictureFormatOfContent(const unsigned char* bytes, std::size_t size);

// How many leading bytes PictureFormatOfContent looks at, at most.
constexpr std::size_t kPictureSignatureBytes = 32;
