// picture_format.cpp - a picture's format from its signature.
#include "image/picture_format.h"

#include <cstring>

#include "image/image_kit.h"

namespace {

bool StartsWith(const unsigned char* bytes, std::size_t size, std::size_t at, const char* signature,
                std::size_t length) {
    return size >= at + length && std::memcmp(bytes + at, signature, length) == 0;
}

// An ISO media file (HEIF, AVIF): a first box "ftyp" whose major brand names the kind.
const char* IsoMediaPicture(const unsigned char* bytes, std::size_t size) {
    if (!StartsWith(bytes, size, 4, "ftyp", 4) || size < 12) return nullptr;
    const char* brands[][2] = {{"heic", "HEIC"}, {"heix", "HEIC"}, {"hevc", "HEIC"}, {"heim", "HEIC"},
                               {"heis", "HEIC"}, {"mif1", "HEIF"}, {"msf1", "HEIF"}, {"avif", "AVIF"},
                               {"avis", "AVIF"}};
    for (const auto& brand : brands) {
        if (std::memcmp(bytes + 8, brand[0], 4) == 0) return brand[1];
    }
    return nullptr;
}

}  // namespace

PictureFormat PictureFormatOfContent(const unsigned char* bytes, std::size_t size) {
    if (bytes == nullptr) return {-1, nullptr};
    // The four the kit decodes.
    if (StartsWith(bytes, size, 0, "\x89PNG\r\n\x1a\n", 8)) return {KIT_FORMAT_PNG, "PNG"};
    if (StartsWith(bytes, size, 0, "\xff\xd8\xff", 3)) return {KIT_FORMAT_JPEG, "JPEG"};
    // Classic TIFF (42) and BigTIFF (43), both byte orders: libtiff reads all four.
    if (StartsWith(bytes, size, 0, "II*\0", 4) || StartsWith(bytes, size, 0, "MM\0*", 4) ||
        StartsWith(bytes, size, 0, "II+\0", 4) || StartsWith(bytes, size, 0, "MM\0+", 4)) {
        return {KIT_FORMAT_TIFF, "TIFF"};
    }
    if (StartsWith(bytes, size, 0, "BM", 2)) return {KIT_FORMAT_BMP, "BMP"};
    // Pictures people have that the kit cannot decode.
    if (StartsWith(bytes, size, 0, "GIF87a", 6) || StartsWith(bytes, size, 0, "GIF89a", 6)) return {-1, "GIF"};
    if (StartsWith(bytes, size, 0, "RIFF", 4) && StartsWith(bytes, size, 8, "WEBP", 4)) return {-1, "WebP"};
    if (const char* iso = IsoMediaPicture(bytes, size)) return {-1, iso};
    if (StartsWith(bytes, size, 0, "\0\0\1\0", 4)) return {-1, "ICO"};
    if (StartsWith(bytes, size, 0, "8BPS", 4)) return {-1, "Photoshop"};
    if (StartsWith(bytes, size, 0, "gimp xcf", 8)) return {-1, "GIMP XCF"};
    if (StartsWith(bytes, size, 0, "%PDF", 4)) return {-1, "PDF"};
    if (StartsWith(bytes, size, 0, "\xff\x0a", 2) ||
        StartsWith(bytes, size, 0, "\0\0\0\x0cJXL \x0d\x0a\x87\x0a", 12)) {
        return {-1, "JPEG XL"};
    }
    if (StartsWith(bytes, size, 0, "\0\0\0\x0cjP  \x0d\x0a\x87\x0a", 12)) return {-1, "JPEG 2000"};
    return {-1, nullptr};
}
