// png_writer.h - writes an RGB picture as an 8-bit RGB PNG file (libpng).
//
// Input layout: width x height pixels, 3 bytes each (red, green, blue), rows
// with no gap, row 0 at the BOTTOM of the picture (the order of RgbImage and of
// glReadPixels). The file is written top row first, as PNG requires. The file
// carries a gAMA chunk of 1/2.2, the value every picture of the card carries.
#pragma once

#include <string>

// Writes the picture; false (with a one-line reason in *error) when the file
// cannot be written.
bool WritePngRgb(const char* path, int width, int height, const unsigned char* bottomUpRgb, std::string* error);
