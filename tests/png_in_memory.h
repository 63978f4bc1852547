// png_in_memory.h - test pictures as PNG files in memory (libpng's simplified writer).
#pragma once

#include <png.h>

#include <cstring>
#include <vector>

// An 8-bit RGB PNG file of width x height from rgb: 3 bytes a pixel, rows top
// first with no gap. Empty when libpng refuses.
inline std::vector<unsigned char> EncodePngRgb(int width, int height, const std::vector<unsigned char>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::vector<unsigned char> file;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return file;
    file.resize(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    file.resize(size);
    return file;
}
