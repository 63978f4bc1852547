// fuzz_photo.cpp - a libFuzzer target over the conversion's own decoders of
// the formats phones make (tools/cardpictures/photo_formats.h), decoding from
// memory: WebP (a still picture, an animation's first frame) and GIF, and the
// transparent-PNG reader. Built with CARD_FUZZ_PHOTO defined to one format's
// name ("WebP", "GIF"; scripts/fuzz makes one target each) an input is decoded
// as that format only; without it (the tests' replay program) as each of them.
//
// The pixel limit is lowered to 2^20, as for the card's own decoders
// (fuzz_decode.cpp), so that a small hostile header cannot make the fuzzer
// spend its memory on one huge, empty picture: every size is checked against
// it before anything is allocated, which a failure of that check shows as a
// fuzzer's out-of-memory.
#include <cstddef>
#include <cstdint>

#include "image/pixel_store.h"
#include "tools/cardpictures/photo_formats.h"

namespace {

#ifdef CARD_FUZZ_PHOTO
const char* const kFormats[] = {CARD_FUZZ_PHOTO};
#else
const char* const kFormats[] = {"WebP", "GIF", "PNG"};
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    KitSetPixelLimit(1u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const char* format : kFormats) {
        Picture picture;
        PhotoDecode how;
        if (DecodePhoto(format, data, size, &picture, &how) != PhotoResult::kDecoded) continue;
        // Touch every byte, so a short store shows up under AddressSanitizer.
        const std::size_t bytes = static_cast<std::size_t>(picture.width) * picture.height * 3;
        volatile unsigned sum = 0;
        for (std::size_t i = 0; i < bytes; ++i) sum = sum + picture.pixels[i];
        if (picture.width * static_cast<std::uint64_t>(picture.height) > KitPixelLimit()) __builtin_trap();
    }
    return 0;
}
