// decoders_png_only.cpp - the kit's decoders other than PNG's, for a program
// whose pictures are all PNG files: the card's web page, whose pictures are
// the page's own PNG elements (platform/web/page_file.py). Each fails as a
// decoder fails on data it cannot read, so that libjpeg-turbo, libtiff and
// SDL's BMP reader (some 300 KB of the page's code) stay out of the page.
#include "image/decoders.h"

bool DecodeJpeg(const unsigned char*, std::size_t, PixelStore*) { return false; }
bool DecodeTiff(const unsigned char*, std::size_t, PixelStore*) { return false; }
bool DecodeBmp(const unsigned char*, std::size_t, PixelStore*) { return false; }
