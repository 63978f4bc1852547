// card_conversion.cpp - a person's pictures made the card's (card_conversion.h).
#include "tools/cardpictures/card_conversion.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/image_kit.h"
#include "image/image_loader.h"
#include "image/picture_format.h"
#include "tools/common/resample.h"

const char kCardFormats[] = "PNG, JPEG, TIFF or BMP";

namespace {

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// The average colour of count pixels step bytes apart.
void AverageColour(const unsigned char* first, int count, std::size_t step, unsigned char rgb[3]) {
    for (int c = 0; c < 3; ++c) {
        std::uint64_t sum = 0;
        for (int i = 0; i < count; ++i) sum += first[i * step + c];
        rgb[c] = static_cast<unsigned char>((sum + count / 2) / count);
    }
}

std::string Factor(double scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", scale);
    return text;
}

}  // namespace

bool DecodePicture(const std::string& shown, const unsigned char* bytes, std::size_t size, Picture* picture,
                   std::string* problem) {
    if (size == 0) {
        *problem = shown + " is empty: it holds no picture";
        return false;
    }
    const PictureFormat format = PictureFormatOfContent(bytes, size);
    if (format.name == nullptr) {
        *problem = shown + " is not a picture the card can use: it must be a " + kCardFormats + " file";
        return false;
    }
    if (format.kitFormat < 0) {
        *problem = shown + " is a " + format.name + " picture; the card takes " + kCardFormats +
                   ": save it again in one of those formats";
        return false;
    }
    KitImage image;
    if (!image.LoadMemory(bytes, size, format.kitFormat)) {
        *problem = "cannot read " + shown + ": it is a " + format.name +
                   " file, but it is damaged or of a kind the card cannot decode; save it again as " + kCardFormats;
        return false;
    }
    const int orientation = StoredOrientation(bytes, size, format.kitFormat);
    picture->width = image.GetWidth();
    picture->height = image.GetHeight();
    picture->pixels.reset(image.Release());
    if (!TurnUpright(picture, orientation, format.kitFormat)) {
        picture->pixels.reset();
        *problem = "not enough memory to turn " + shown + " upright";
        return false;
    }
    return true;
}

bool ScalePicture(const Picture& image, int width, int height, CardImage* pic, std::string* problem) {
    pic->width = width;
    pic->height = height;
    pic->pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    if (!ResampleRgb(image.pixels.get(), static_cast<int>(image.width), static_cast<int>(image.height),
                     pic->pixels.data(), width, height)) {
        *problem = "not enough memory to scale " + pic->file;
        return false;
    }
    return true;
}

int ScaledLength(std::uint32_t length, double scale) {
    const double v = std::floor(length * scale + 0.5);
    return v < 1.0 ? 1 : (v > 1e6 ? 1000000 : static_cast<int>(v));
}

// Scaled with its proportions kept until it fills one direction, centred, and
// the bands beside it filled with the average colour of the edge next to them.
bool MakeBorder(const Picture& image, CardImage* border, double* scale, std::string* problem) {
    const std::uint32_t w = image.width, h = image.height;
    *scale = std::min(static_cast<double>(kCardWidth) / w, static_cast<double>(kCardHeight) / h);
    const int sw = std::min(kCardWidth, ScaledLength(w, *scale));
    const int sh = std::min(kCardHeight, ScaledLength(h, *scale));
    CardImage scaled;
    scaled.file = border->file;
    if (!ScalePicture(image, sw, sh, &scaled, problem)) return false;

    border->width = kCardWidth;
    border->height = kCardHeight;
    border->pixels.assign(static_cast<std::size_t>(kCardWidth) * kCardHeight * 3, 0);
    const int x0 = (kCardWidth - sw) / 2, y0 = (kCardHeight - sh) / 2;  // from the left, from the bottom
    auto at = [border](int x, int y) { return &border->pixels[(static_cast<std::size_t>(y) * kCardWidth + x) * 3]; };
    const std::size_t rowBytes = static_cast<std::size_t>(sw) * 3;
    auto fill = [&](int xa, int xb, int ya, int yb, const unsigned char rgb[3]) {
        for (int y = ya; y < yb; ++y) {
            for (int x = xa; x < xb; ++x) std::memcpy(at(x, y), rgb, 3);
        }
    };
    unsigned char colour[3];
    if (sw < kCardWidth) {  // bands at the sides: the colours of the left and right columns
        AverageColour(&scaled.pixels[0], sh, rowBytes, colour);
        fill(0, x0, 0, kCardHeight, colour);
        AverageColour(&scaled.pixels[rowBytes - 3], sh, rowBytes, colour);
        fill(x0 + sw, kCardWidth, 0, kCardHeight, colour);
    }
    if (sh < kCardHeight) {  // bands below and above: the colours of the bottom and top rows
        AverageColour(&scaled.pixels[0], sw, 3, colour);
        fill(0, kCardWidth, 0, y0, colour);
        AverageColour(&scaled.pixels[(static_cast<std::size_t>(sh) - 1) * rowBytes], sw, 3, colour);
        fill(0, kCardWidth, y0 + sh, kCardHeight, colour);
    }
    for (int y = 0; y < sh; ++y) std::memcpy(at(x0, y0 + y), &scaled.pixels[y * rowBytes], rowBytes);
    return true;
}

std::string BorderNote(const std::string& file, int w, int h, double scale) {
    if (w == kCardWidth && h == kCardHeight) return std::string();
    std::string note = "the border (" + file + ") is " + Size(w, h) + ", so it and every page are scaled by " +
                       Factor(scale) + " to make the card " + Size(kCardWidth, kCardHeight);
    const int sw = std::min(kCardWidth, ScaledLength(static_cast<std::uint32_t>(w), scale));
    const int sh = std::min(kCardHeight, ScaledLength(static_cast<std::uint32_t>(h), scale));
    if (sw != kCardWidth || sh != kCardHeight) {
        note += "; the border then is " + Size(sw, sh) + " and the bands " +
                (sh < kCardHeight ? "above and below" : "beside") + " it take the colours of its edges";
    }
    return note;
}

PageSize FitPage(const std::string& file, std::uint32_t w, std::uint32_t h, int index, double scale,
                 int firstWidth, int firstHeight, std::string* note) {
    note->clear();
    PageSize size{ScaledLength(w, scale), ScaledLength(h, scale)};
    const bool left = index % 2 == 0;
    int roomWidth, roomHeight;
    std::string room;
    if (index == 0) {
        roomWidth = kCardWidth / 2;
        roomHeight = kCardHeight;
        room = "in half the card (" + Size(roomWidth, roomHeight) + ")";
    } else {
        roomWidth = PageRoomWidth(left, kCardWidth, firstWidth);
        roomHeight = PageRoomHeight(kCardHeight, firstHeight);
        room = left ? "on the left of the spread (" + Size(roomWidth, roomHeight) +
                          ": as wide as the first page at most, so that it ends at the spine)"
                    : "on the right of the spread (" + Size(roomWidth, roomHeight) + ")";
    }
    const bool fits = index == 0 ? PageFitsHalfSpread(size.width, size.height, kCardWidth, kCardHeight)
                                 : size.width <= roomWidth && size.height <= roomHeight;
    if (!fits) {
        std::uint32_t fw = 0, fh = 0, ox = 0, oy = 0;
        FitRect(static_cast<std::uint32_t>(roomWidth), static_cast<std::uint32_t>(roomHeight), w, h, &fw, &fh, &ox,
                &oy);
        *note = file + " would be " + Size(size.width, size.height) + " on the card, more than fits " + room +
                ": made " + Size(std::max<int>(1, fw), std::max<int>(1, fh)) + ", proportions kept";
        size.width = std::max<int>(1, static_cast<int>(fw));
        size.height = std::max<int>(1, static_cast<int>(fh));
    }
    return size;
}

std::string MissingPagesNote(int pageCount) {
    if (pageCount >= kPageResourceCount) return std::string();
    return std::to_string(pageCount) + " of " + std::to_string(kPageResourceCount) +
           " pages; the book leaves the missing ones out";
}

bool EncodeCardPicture(const CardImage& pic, std::vector<unsigned char>* png, std::string* problem) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pic.width);
    image.height = static_cast<png_uint_32>(pic.height);
    image.format = PNG_FORMAT_RGB;
    // The rows are stored bottom first: a negative stride starts at the last.
    const png_int_32 stride = -static_cast<png_int_32>(pic.width) * 3;
    if (pic.width <= 0 || pic.height <= 0 || pic.pixels.size() != static_cast<std::size_t>(pic.width) * pic.height * 3) {
        *problem = "cannot make the PNG of " + pic.file + ": it has no pixels";
        return false;
    }
    // Room for the largest PNG the picture can make (stored, not compressed),
    // so it is compressed once.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    png->resize(size);
    if (!png_image_write_to_memory(&image, png->data(), &size, 0, pic.pixels.data(), stride, nullptr)) {
        *problem = "cannot make the PNG of " + pic.file + ": " + image.message;
        png->clear();
        return false;
    }
    png->resize(size);
    return true;
}
