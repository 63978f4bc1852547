// orientation.cpp - reads a photo's stored orientation (libexif for JPEG,
// libtiff for TIFF) and turns decoded pictures upright.
#include "tools/cardpictures/orientation.h"

#include <libexif/exif-data.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "image/image_kit.h"
#include "image/tiff_memory.h"

namespace {

// -- JPEG: the Orientation entry of the EXIF data's first directory --------

int JpegOrientation(const unsigned char* bytes, std::size_t size) {
    ExifData* exif = exif_data_new();
    if (exif == nullptr) return 1;
    // Read what is there; libexif would otherwise add the entries the EXIF
    // standard requires, with its own defaults.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, bytes, static_cast<unsigned int>(std::min<std::size_t>(size, 0xffffffffu)));
    int orientation = 1;
    const ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
        orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    }
    exif_data_unref(exif);
    return orientation;
}

// -- EXIF on its own (a WebP's chunk) ----------------------------------------

int ExifChunkOrientation(const unsigned char* bytes, std::size_t size) {
    static const unsigned char kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size >= 6 && std::memcmp(bytes, kHeader, 6) == 0) return JpegOrientation(bytes, size);
    if (size > (64u << 20)) return 1;
    // libexif finds the TIFF structure after that header (or in a JPEG).
    std::unique_ptr<unsigned char[]> with(new (std::nothrow) unsigned char[size + 6]);
    if (!with) return 1;
    std::memcpy(with.get(), kHeader, 6);
    std::memcpy(with.get() + 6, bytes, size);
    return JpegOrientation(with.get(), size + 6);
}

// -- TIFF: the orientation tag of the first directory, read from memory ------

int TiffOrientation(const unsigned char* bytes, std::size_t size) {
    TiffMemory in = {bytes, size, 0};
    TIFF* tiff = OpenTiffMemory(&in, 16 << 20);  // the first directory is read by the open; no pixels
    if (tiff == nullptr) return 1;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) != 1) orientation = ORIENTATION_TOPLEFT;
    TIFFClose(tiff);
    return orientation;
}

// -- Turning ----------------------------------------------------------------

// Where the pixel (x, y) of the upright picture (y from the top) lies in a
// stored picture of width w and height h (y from the top too) that has the
// given orientation.
void StoredPlace(int orientation, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                 std::uint32_t* sx, std::uint32_t* sy) {
    switch (orientation) {
        case 2: *sx = w - 1 - x; *sy = y; break;
        case 3: *sx = w - 1 - x; *sy = h - 1 - y; break;
        case 4: *sx = x; *sy = h - 1 - y; break;
        case 5: *sx = y; *sy = x; break;
        case 6: *sx = y; *sy = h - 1 - x; break;
        case 7: *sx = w - 1 - y; *sy = h - 1 - x; break;
        case 8: *sx = w - 1 - y; *sy = x; break;
        default: *sx = x; *sy = y; break;
    }
}

}  // namespace

int StoredOrientation(const unsigned char* bytes, std::size_t size, int kitFormat) {
    int orientation = 1;
    if (kitFormat == KIT_FORMAT_JPEG) orientation = JpegOrientation(bytes, size);
    if (kitFormat == KIT_FORMAT_TIFF) orientation = TiffOrientation(bytes, size);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

int ExifOrientation(const unsigned char* bytes, std::size_t size) {
    const int orientation = bytes == nullptr ? 1 : ExifChunkOrientation(bytes, size);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

bool TurnUpright(Picture* picture, int orientation, int kitFormat) {
    // libtiff's RGBA reader, which the kit decodes TIFF with, already turns the
    // four orientations that keep the rows rows (1 to 4), and reads the other
    // four as the first four (5 as 1, 6 as 2, 7 as 3, 8 as 4): mirrored, not
    // yet turned. Those mirrors are undone here on the way (each is its own
    // inverse), so what is turned is the picture as stored.
    int already = 1;
    if (kitFormat == KIT_FORMAT_TIFF) {
        if (orientation <= 4) return true;
        already = orientation - 4;
    }
    if (orientation == 1) return true;
    const std::uint32_t w = picture->width, h = picture->height;
    const bool swap = orientation >= 5;
    const std::uint32_t uw = swap ? h : w, uh = swap ? w : h;
    std::unique_ptr<unsigned char[]> turned(new (std::nothrow) unsigned char[static_cast<std::size_t>(uw) * uh * 3]);
    if (!turned) return false;
    const unsigned char* in = picture->pixels.get();
    for (std::uint32_t y = 0; y < uh; ++y) {  // y from the top of the upright picture
        unsigned char* out = &turned[static_cast<std::size_t>(uh - 1 - y) * uw * 3];  // the store is bottom row first
        for (std::uint32_t x = 0; x < uw; ++x, out += 3) {
            std::uint32_t sx, sy, kx, ky;
            StoredPlace(orientation, x, y, w, h, &sx, &sy);   // in the picture as stored
            StoredPlace(already, sx, sy, w, h, &kx, &ky);     // in the picture as decoded
            std::memcpy(out, in + (static_cast<std::size_t>(h - 1 - ky) * w + kx) * 3, 3);
        }
    }
    picture->pixels = std::move(turned);
    picture->width = uw;
    picture->height = uh;
    return true;
}
