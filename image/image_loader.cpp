// image_loader.cpp - LoadImageRgb and FitRect over the imaging kit.
#include "image/image_loader.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "image/image_kit.h"
#include "platform/platform.h"
#include "resources/resources.h"

namespace {

constexpr std::uint32_t kOwnSize = 0xFFFFFFFFu;  // -1: the picture's own edge

// The largest buffer the loader will make, in pixels (the kit's own limit).
// A box beyond it has no sound buffer; it is refused with its own message.
// Each edge must also fit the record's signed fields.
bool BoxAcceptable(std::uint32_t width, std::uint32_t height) {
    if (width > INT32_MAX || height > INT32_MAX) return false;
    return static_cast<std::uint64_t>(width) * height <= KitPixelLimit();
}

// A resource type given by number (IntegerResourceType, the platform's
// MAKEINTRESOURCE shape) rather than as a name. Never a small-valued pointer
// test: on the web a name such as "PNG" may lie below 0x10000.
bool IsIntegerType(const char* type) { return IsIntegerResourceType(type); }

// The kit's format for a designator, or -1 for one the loader does not accept.
int FormatFor(const char* path, int resourceId, const char* resourceType) {
    const char* designator = nullptr;
    if (resourceId != 0 && resourceType != nullptr) {
        if (IsIntegerType(resourceType)) {
            const unsigned number = IntegerResourceNumber(resourceType);
            return (number == 1 || number == 2) ? KIT_FORMAT_BMP : -1;  // cursor / bitmap types
        }
        designator = resourceType;
    } else {
        // A null path has no '.' either: it reads as BMP and fails when opened.
        const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
        if (dot == nullptr) return KIT_FORMAT_BMP;
        designator = dot + 1;
    }
    static const struct {
        const char* name;
        int format;
    } kNames[] = {
        {"bmp", KIT_FORMAT_BMP},  {"jpg", KIT_FORMAT_JPEG}, {"jpeg", KIT_FORMAT_JPEG},
        {"png", KIT_FORMAT_PNG},  {"tif", KIT_FORMAT_TIFF}, {"tiff", KIT_FORMAT_TIFF},
    };
    for (const auto& entry : kNames) {
        // Format names are resource type names, compared the same case-blind way.
        if (SameResourceType(designator, entry.name)) return entry.format;
    }
    return -1;
}

// Where a failure's debug line goes: the debug output, or a text kept for later.
void Report(std::string* debugText, const char* line) {
    if (debugText != nullptr) {
        *debugText += line;
    } else {
        platform::OutputDebugStringA(line);
    }
}

RgbImage* Load(const char* path, std::uint32_t requestedWidth, std::uint32_t requestedHeight, int resourceId,
               const char* resourceType, std::string* debugText) {
    // The kit image lives in this frame, so it is destroyed on every way out.
    KitImage image;

    const int format = FormatFor(path, resourceId, resourceType);
    if (format < 0) {
        Report(debugText, "Error: unsupported image extension");
        return nullptr;
    }

    if (resourceId != 0) {
        // Only the low 16 bits name a resource, as with the platform's lookup.
        const EmbeddedResource* resource = FindEmbeddedResource(resourceId & 0xFFFF, resourceType);
        if (resource == nullptr || !image.LoadMemory(resource->data, resource->size, format)) {
            Report(debugText, "Error opening resource file with CxImage\n");
            return nullptr;
        }
    } else if (!image.LoadFile(path, format)) {
        Report(debugText, "Error opening file with CxImage\n");
        return nullptr;
    }

    const std::uint32_t sourceWidth = image.GetWidth();
    const std::uint32_t sourceHeight = image.GetHeight();
    const std::uint32_t boxWidth = requestedWidth == kOwnSize ? sourceWidth : requestedWidth;
    const std::uint32_t boxHeight = requestedHeight == kOwnSize ? sourceHeight : requestedHeight;

    std::uint32_t fittedWidth = 0, fittedHeight = 0, offsetX = 0, offsetY = 0;
    FitRect(boxWidth, boxHeight, sourceWidth, sourceHeight, &fittedWidth, &fittedHeight, &offsetX, &offsetY);

    // A box too large for any sound buffer, or memory that cannot be had, is a
    // failed load with a message of its own rather than a crash.
    if (!BoxAcceptable(boxWidth, boxHeight)) {
        Report(debugText, "Error: not enough memory for the image\n");
        return nullptr;
    }

    if (fittedWidth != sourceWidth || fittedHeight != sourceHeight) {
        // The result is not looked at: a resample that cannot be done leaves the
        // picture at its own size, and the copy below then takes only the part
        // that lies inside the fitted rectangle.
        (void)image.Resample(fittedWidth, fittedHeight, KIT_RESAMPLE_NEAREST);
    }
    // Never read outside what the kit holds, whatever the resample did.
    const std::uint32_t copyWidth = fittedWidth < image.GetWidth() ? fittedWidth : image.GetWidth();
    const std::uint32_t copyHeight = fittedHeight < image.GetHeight() ? fittedHeight : image.GetHeight();

    // The buffer starts black. When the picture covers the whole box (every
    // picture of the card, loaded at its own size) the copy would write every
    // byte of it, and the kit's store already is that buffer, byte for byte: its
    // rows are the colours GetPixelColor gives, bottom row first, packed. The
    // record then takes the store over instead of copying it (both are made with
    // the global operator new[]), so the loader costs next to nothing over the
    // decode itself.
    const bool coversBox = copyWidth == boxWidth && copyHeight == boxHeight && image.GetWidth() == boxWidth &&
                           image.GetHeight() == boxHeight;
    RgbImage* result = new (std::nothrow) RgbImage;
    unsigned char* pixels = nullptr;
    if (result != nullptr) {
        if (coversBox) {
            pixels = image.Release();
        } else {
            pixels = new (std::nothrow) unsigned char[static_cast<std::size_t>(boxWidth) * boxHeight * 3]();
        }
    }
    if (result == nullptr || pixels == nullptr) {
        delete[] pixels;
        delete result;
        Report(debugText, "Error: not enough memory for the image\n");
        return nullptr;
    }
    result->width = static_cast<std::int32_t>(boxWidth);
    result->height = static_cast<std::int32_t>(boxHeight);
    result->pixels = pixels;
    if (coversBox) return result;

    // Row y of the fitted picture goes to row y + offsetY of the box, from
    // column offsetX. The kit's row holds exactly the colours GetPixelColor
    // gives for (0, y), (1, y), ...; it is taken whole.
    const std::size_t copyBytes = static_cast<std::size_t>(copyWidth) * 3;
    for (std::uint32_t y = 0; y < copyHeight && copyBytes != 0; ++y) {
        unsigned char* out = pixels + (static_cast<std::size_t>(y + offsetY) * boxWidth + offsetX) * 3;
        std::memcpy(out, image.Row(y), copyBytes);
    }
    return result;
}


}  // namespace

void FitRect(std::uint32_t boxWidth, std::uint32_t boxHeight, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
             std::uint32_t* fittedWidth, std::uint32_t* fittedHeight, std::uint32_t* offsetX,
             std::uint32_t* offsetY) {
    // The cross products can pass 32 bits for large boxes or pictures, so they
    // are taken in 64 bits; each quotient is no larger than a box edge, so it
    // fits back into 32. A source with a zero edge has no proportions: nothing
    // of it is placed (the loader never asks, the kit refuses such images).
    if (sourceWidth == 0 || sourceHeight == 0) {
        *fittedWidth = 0;
        *fittedHeight = 0;
        *offsetX = 0;
        *offsetY = 0;
        return;
    }
    const std::uint64_t bw = boxWidth, bh = boxHeight, sw = sourceWidth, sh = sourceHeight;
    if (bw * sh < bh * sw) {
        // The box is relatively taller than the picture: full width, bands above and below.
        *fittedWidth = boxWidth;
        *fittedHeight = static_cast<std::uint32_t>(bw * sh / sw);
        *offsetX = 0;
        *offsetY = (boxHeight - *fittedHeight) >> 1;
    } else {
        // Wider, or the same shape: full height, bands left and right.
        *fittedHeight = boxHeight;
        *fittedWidth = static_cast<std::uint32_t>(bh * sw / sh);
        *offsetX = (boxWidth - *fittedWidth) >> 1;
        *offsetY = 0;
    }
}

RgbImage* LoadImageRgb(const char* path, std::uint32_t requestedWidth, std::uint32_t requestedHeight,
                       int resourceId, const char* resourceType) {
    return Load(path, requestedWidth, requestedHeight, resourceId, resourceType, nullptr);
}

RgbImage* LoadImageRgbQuietly(const char* path, std::uint32_t requestedWidth, std::uint32_t requestedHeight,
                              int resourceId, const char* resourceType, std::string* debugText) {
    std::string ignored;
    return Load(path, requestedWidth, requestedHeight, resourceId, resourceType,
                debugText != nullptr ? debugText : &ignored);
}

void FreeRgbImage(RgbImage* image) {
    if (image == nullptr) return;
    delete[] image->pixels;
    delete image;
}
