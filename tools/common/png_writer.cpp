// png_writer.cpp - an RGB picture to an 8-bit RGB PNG file.
#include "tools/common/png_writer.h"

#include <png.h>

#include <cstdio>
#include <cstring>

bool WritePngRgb(const char* path, int width, int height, const unsigned char* rgb, PngRows rows,
                 std::string* error) {
    if (width <= 0 || height <= 0 || rgb == nullptr) {
        if (error) *error = std::string("nothing to write to ") + path;
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // libpng's simplified writer takes a negative row stride for rows stored
    // bottom first: it then starts at the last row in memory.
    const png_int_32 stride = static_cast<png_int_32>(width) * 3;
    if (!png_image_write_to_file(&image, path, 0, rgb, rows == PngRows::BottomFirst ? -stride : stride, nullptr)) {
        if (error) *error = std::string("cannot write ") + path + ": " + image.message;
        std::remove(path);
        return false;
    }
    return true;
}
