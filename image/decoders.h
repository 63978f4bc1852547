// decoders.h - the kit's format decoders (internal to image/).
//
// Each decoder turns bytes in memory into a pixel store (pixel_store.h: packed
// RGB, row 0 the BOTTOM row), made in *out. On failure the decoder leaves *out
// empty (whatever it had made freed), prints nothing and returns false.
#pragma once

#include <cstddef>

#include "image/pixel_store.h"

bool DecodePng(const unsigned char* data, std::size_t size, PixelStore* out);
bool DecodeJpeg(const unsigned char* data, std::size_t size, PixelStore* out);
bool DecodeTiff(const unsigned char* data, std::size_t size, PixelStore* out);
bool DecodeBmp(const unsigned char* data, std::size_t size, PixelStore* out);
