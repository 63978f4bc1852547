// png_writer.h - writes an RGB picture as an 8-bit RGB PNG file (libpng).
//
// Input layout: width x height pixels, 3 bytes each (red, green, blue), rows
// with no gap. `rows` says which row comes first in memory: the picture's top
// row (image files, frames read back top first) or its bottom row (RgbImage,
// glReadPixels). The file is always written top row first, as PNG requires.
// On failure nothing is left at path.
#pragma once

#include <string>

enum class PngRows { TopFirst, BottomFirst };

// False, with a one-line reason in *error, when the file cannot be written.
bool WritePngRgb(const char* path, int width, int height, const unsigned char* rgb, PngRows rows,
                 std::string* error);
