// fuzz_decode.cpp - libFuzzer target over the loader's file path.
//
// Every input is written to one scratch file that is reachable under four
// names, picture.png, picture.jpg, picture.tif and picture.bmp, and the loader
// reads it through each: so every decoder sees every input, whatever format it
// really is. The input's length picks the box (own size, a small box, or a zero
// width), so the fit, the resample and the copy run too.
//
// The debug channel is silenced here (this file supplies OutputDebugStringA),
// and the kit's pixel limit is lowered to 2^22 so a small hostile header cannot
// make the fuzzer spend its memory on one huge, empty picture.
#include <fcntl.h>
#ifdef _WIN32
#include <filesystem>
#include <random>
#else
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

std::string scratchFolder;
std::string dataFile;
const char* const kExtensions[] = {"png", "jpg", "tif", "bmp"};

#ifdef _WIN32
// Windows programs cannot count on symbolic links, so there the input is
// written whole under each of the four names, in a folder of the user's
// temporary folder.
void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder, ignored);
}

bool WriteInput(const std::uint8_t* data, std::size_t size) {
    for (const char* ext : kExtensions) {
        std::FILE* file = std::fopen((scratchFolder + "/picture." + ext).c_str(), "wb");
        if (file == nullptr) return false;
        bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
        if (std::fclose(file) != 0 || !ok) return false;
    }
    return true;
}

void MakeScratch() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && !error && scratchFolder.empty(); ++attempt) {
        const std::filesystem::path candidate = base / ("card-fuzz-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate, error)) scratchFolder = candidate.string();
    }
    if (scratchFolder.empty()) std::abort();
}
#else
void RemoveScratch() {
    for (const char* ext : kExtensions) std::remove((scratchFolder + "/picture." + ext).c_str());
    std::remove(dataFile.c_str());
    rmdir(scratchFolder.c_str());
}

bool WriteInput(const std::uint8_t* data, std::size_t size) {
    int fd = ::open(dataFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == size;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef _WIN32
    MakeScratch();
#else
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/card-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) std::abort();
    scratchFolder = pattern;
    dataFile = scratchFolder + "/input";
    for (const char* ext : kExtensions) {
        if (symlink("input", (scratchFolder + "/picture." + ext).c_str()) != 0) std::abort();
    }
#endif
    std::atexit(RemoveScratch);
    KitSetPixelLimit(1u << 22);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteInput(data, size)) return 0;
    std::uint32_t boxWidth = 0xFFFFFFFFu, boxHeight = 0xFFFFFFFFu;
    switch (size % 3) {
        case 1: boxWidth = 37; boxHeight = 23; break;
        case 2: boxWidth = 0; break;
        default: break;
    }
    for (const char* ext : kExtensions) {
        const std::string path = scratchFolder + "/picture." + ext;
        RgbImage* image = LoadImageRgb(path.c_str(), boxWidth, boxHeight, 0, nullptr);
        if (image != nullptr) {
            // Touch every byte, so a short buffer shows up under AddressSanitizer.
            const std::size_t bytes = static_cast<std::size_t>(image->width) * image->height * 3;
            volatile unsigned sum = 0;
            for (std::size_t i = 0; i < bytes; ++i) sum = sum + image->pixels[i];
            FreeRgbImage(image);
        }
    }
    return 0;
}
