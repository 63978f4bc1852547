// png_writer.cpp - an RGB picture to an 8-bit RGB PNG file.
#include "tools/common/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

struct WriteState {
    std::string message;
};

// libpng reports write errors through this handler; it must not return, so it
// jumps back to the setjmp in WritePngRgb.
void OnPngError(png_structp png, png_const_charp message) {
    WriteState* state = static_cast<WriteState*>(png_get_error_ptr(png));
    if (state != nullptr) state->message = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePngRgb(const char* path, int width, int height, const unsigned char* bottomUpRgb, std::string* error) {
    if (width <= 0 || height <= 0 || bottomUpRgb == nullptr) {
        if (error) *error = "nothing to write";
        return false;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        if (error) *error = std::string("cannot create ") + path;
        return false;
    }
    WriteState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        if (error) *error = "out of memory";
        return false;
    }
    // Rows are handed over top first: row pointers run backwards through the
    // bottom-up buffer.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(bottomUpRgb + static_cast<size_t>(height - 1 - y) * stride);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        if (error) *error = std::string("cannot write ") + path + ": " + state.message;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, 1.0 / 2.2);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        if (error) *error = std::string("cannot finish ") + path;
        return false;
    }
    return true;
}
