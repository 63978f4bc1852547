// fuzz_decode.cpp - libFuzzer targets over the loader, decoding from memory.
//
// Each input goes to LoadImageRgb as an embedded resource of one type name,
// "PNG", "JPG", "TIF" or "BMP": the loader's road from bytes in memory through
// the kit's decoder, the fit, the resample and the copy, with nothing written
// to a file. Built with CARD_FUZZ_TYPE defined to one of those names
// (scripts/fuzz makes one target per format) an input is decoded as that format
// only; without it (the tests' replay program) through all four. The input's
// length picks the box (own size, a small box, or a zero width), so the fit, the
// resample and the copy run too.
//
// The debug channel is silenced here (this file supplies OutputDebugStringA),
// and the kit's pixel limit is lowered to 2^20 so a small hostile header cannot
// make the fuzzer spend its memory on one huge, empty picture.
#include <cstddef>
#include <cstdint>

#include "image/image_kit.h"
#include "image/image_loader.h"
#include "platform/platform.h"
#include "resources/resources.h"

namespace platform {
void OutputDebugStringA(const char*) {}
}  // namespace platform

// The fuzzer carries no pictures of its own.
extern const EmbeddedResource* const builtInResources = nullptr;
extern const std::size_t builtInResourceCount = 0;

namespace {

constexpr int kResourceId = 1;

#ifdef CARD_FUZZ_TYPE
const char* const kTypes[] = {CARD_FUZZ_TYPE};
#else
const char* const kTypes[] = {"PNG", "JPG", "TIF", "BMP"};
#endif

void LoadAs(const char* type, const std::uint8_t* data, std::size_t size, std::uint32_t boxWidth,
            std::uint32_t boxHeight) {
    const EmbeddedResource resource = {kResourceId, type, data, size};
    SetResourceTable(&resource, 1);
    RgbImage* image = LoadImageRgb(nullptr, boxWidth, boxHeight, kResourceId, type);
    SetResourceTable(nullptr, 0);
    if (image == nullptr) return;
    // Touch every byte, so a short buffer shows up under AddressSanitizer.
    const std::size_t bytes = static_cast<std::size_t>(image->width) * image->height * 3;
    volatile unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i) sum = sum + image->pixels[i];
    FreeRgbImage(image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KitSetPixelLimit(1u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t boxWidth = 0xFFFFFFFFu, boxHeight = 0xFFFFFFFFu;
    switch (size % 3) {
        case 1: boxWidth = 37; boxHeight = 23; break;
        case 2: boxWidth = 0; break;
        default: break;
    }
    for (const char* type : kTypes) LoadAs(type, data, size, boxWidth, boxHeight);
    return 0;
}
