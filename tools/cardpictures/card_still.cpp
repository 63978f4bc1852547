// card_still.cpp - the still of a card's opening spread (card_still.h).
#include "tools/cardpictures/card_still.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "image/image_kit.h"
#include "resources/card_pictures.h"
#include "tools/common/resample.h"

namespace {

// RGB, 3 bytes a pixel, bottom row first (the kit's layout).
struct Pixels {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char[]> rgb;

    bool Make(int w, int h) {
        width = w;
        height = h;
        rgb.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(w) * h * 3]);
        return rgb != nullptr;
    }
};

// Decodes a card picture as the card does: its bytes as PNG, through the kit.
bool DecodeCardPicture(const StillPicture& picture, KitImage* image) {
    return picture.bytes != nullptr && picture.size > 0 &&
           image->LoadMemory(picture.bytes, picture.size, KIT_FORMAT_PNG);
}

// Copies a picture into the scene with its lower-left corner at (x, y), x from
// the left and y from the bottom; what falls outside the scene is cut off, as
// the view cuts it off.
void Place(const KitImage& picture, int x, int y, Pixels* scene) {
    const int w = static_cast<int>(picture.GetWidth());
    const int h = static_cast<int>(picture.GetHeight());
    const int x0 = x < 0 ? 0 : x;
    const int x1 = x + w > scene->width ? scene->width : x + w;
    if (x1 <= x0) return;
    for (int row = 0; row < h; ++row) {
        const int sy = y + row;
        if (sy < 0 || sy >= scene->height) continue;
        std::memcpy(&scene->rgb[(static_cast<std::size_t>(sy) * scene->width + x0) * 3],
                    picture.Row(static_cast<std::uint32_t>(row)) + static_cast<std::size_t>(x0 - x) * 3,
                    static_cast<std::size_t>(x1 - x0) * 3);
    }
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

void JpegSilent(j_common_ptr) {}
void JpegSilentLevel(j_common_ptr, int) {}

// Encodes kStillWidth x kStillHeight RGB pixels (bottom row first) as JPEG in
// memory that libjpeg allocated (*out, freed with free()). Only plain data
// lives in this frame, as libjpeg's errors come back by longjmp.
bool EncodeJpeg(const unsigned char* rgb, unsigned char** out, unsigned long* size) {
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    errors.manager.output_message = JpegSilent;
    errors.manager.emit_message = JpegSilentLevel;
    *out = nullptr;
    *size = 0;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(*out);
        *out = nullptr;
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = kStillWidth;
    cinfo.image_height = kStillHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kStillQuality, TRUE);
    // The accurate integer DCT: libjpeg-turbo's SIMD code and its plain C
    // (the WebAssembly build's) give the same coefficients with it; the
    // float DCT would not.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(kStillWidth) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // The file's first row is the picture's top one.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + (kStillHeight - 1 - cinfo.next_scanline) * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool MakeCardStill(const StillPicture& border, const StillPicture* pages, int pageCount,
                   std::vector<unsigned char>* jpeg, std::string* problem) {
    jpeg->clear();
    KitImage borderImage;
    if (!DecodeCardPicture(border, &borderImage)) {
        *problem = "the card's border cannot be decoded";
        return false;
    }
    // The first two pages the book has: a page that cannot be decoded is not
    // among them.
    KitImage spread[2];
    int shown = 0;
    for (int i = 0; i < pageCount && shown < 2; ++i) {
        if (DecodeCardPicture(pages[i], &spread[shown])) ++shown;
    }
    if (shown == 0) {
        *problem = "the card has no page that can be decoded";
        return false;
    }

    // The scene is the border's size, in a window as at the start.
    Pixels scene;
    const int sceneWidth = static_cast<int>(borderImage.GetWidth());
    const int sceneHeight = static_cast<int>(borderImage.GetHeight());
    const int firstWidth = static_cast<int>(spread[0].GetWidth());
    const int firstHeight = static_cast<int>(spread[0].GetHeight());
    if (!PageFitsHalfSpread(firstWidth, firstHeight, sceneWidth, sceneHeight)) {
        *problem = "the card's first page (" + std::to_string(firstWidth) + " x " + std::to_string(firstHeight) +
                   ") is wider than half its border or higher than the border";
        return false;
    }
    if (!scene.Make(sceneWidth, sceneHeight)) {
        *problem = "not enough memory to make the still of the card";
        return false;
    }
    std::memcpy(scene.rgb.get(), borderImage.Pixels(), static_cast<std::size_t>(sceneWidth) * sceneHeight * 3);
    borderImage.Clear();
    const int pageY = PageY(sceneHeight, firstHeight);
    Place(spread[0], LeftPageX(sceneWidth, firstWidth), pageY, &scene);
    if (shown > 1) Place(spread[1], sceneWidth / 2, pageY, &scene);

    Pixels still;
    if (!still.Make(kStillWidth, kStillHeight) ||
        !ResampleRgb(scene.rgb.get(), sceneWidth, sceneHeight, still.rgb.get(), kStillWidth, kStillHeight)) {
        *problem = "not enough memory to make the still of the card";
        return false;
    }
    scene.rgb.reset();

    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (!EncodeJpeg(still.rgb.get(), &out, &size)) {
        *problem = "libjpeg could not encode the still of the card";
        return false;
    }
    jpeg->assign(out, out + size);
    std::free(out);
    return true;
}
