// test_support.h - small helpers shared by the image tests: the fixtures'
// known pixels, a scratch folder, PNG bytes made on the spot, stderr capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/image_loader.h"
#include "tests/png_in_memory.h"

#ifdef _WIN32
#include <io.h>
#include <random>
// The C runtime's mkdir takes no mode on Windows; folders are private to the user anyway.
inline int mkdir(const char* path, int) { return _mkdir(path); }
// Its environment is set with _putenv_s; an empty value removes the variable.
inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

namespace imagetest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline std::string DataPath(const std::string& name) { return std::string(CARD_TEST_DATA_DIR) + "/" + name; }

// The 5 x 3 pattern of tests/data (make_fixtures.py), TOP row first.
constexpr int kPatternWidth = 5, kPatternHeight = 3;
inline Rgb PatternTop(int x, int yTop) {
    static const Rgb kPattern[3][5] = {
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}},
        {{255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {128, 128, 128}, {10, 20, 30}},
        {{200, 100, 50}, {50, 100, 200}, {1, 2, 3}, {250, 240, 230}, {64, 0, 128}},
    };
    return kPattern[yTop][x];
}

// Pixel (x, y) of a loader record, y counted from the BOTTOM (its row order).
inline Rgb PixelAt(const RgbImage* image, int x, int yBottom) {
    const unsigned char* p = image->pixels + (static_cast<std::size_t>(yBottom) * image->width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
}

// Frees a loader record when the test ends, however it ends.
struct RecordHolder {
    RgbImage* image = nullptr;
    explicit RecordHolder(RgbImage* i) : image(i) {}
    ~RecordHolder() { FreeRgbImage(image); }
    RecordHolder(const RecordHolder&) = delete;
    RecordHolder& operator=(const RecordHolder&) = delete;
    RgbImage* operator->() const { return image; }
    RgbImage* get() const { return image; }
};

// Calls LoadImageRgb and returns what it wrote to the debug channel (stderr),
// which is open only when HAPPY_BIRTHDAY_DEBUG asks for it.
inline RgbImage* LoadCapturing(std::string* debugText, const char* path, std::uint32_t w, std::uint32_t h,
                               int resourceId, const char* resourceType) {
#ifdef __EMSCRIPTEN__
    // Under node the program's stderr is node's own, which GoogleTest cannot
    // redirect: the loader's quiet form hands over the same line instead (the
    // web build's rgbdump test sees it reach stderr).
    debugText->clear();
    return LoadImageRgbQuietly(path, w, h, resourceId, resourceType, debugText);
#else
    setenv("HAPPY_BIRTHDAY_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    RgbImage* image = LoadImageRgb(path, w, h, resourceId, resourceType);
    *debugText = testing::internal::GetCapturedStderr();
    return image;
#endif
}

// A scratch folder, removed with everything in it when the test ends.
class ScratchDir {
public:
    ScratchDir() {
#ifdef _WIN32
        // No mkdtemp: a random name in the user's temporary folder, made anew
        // until one is free.
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        std::random_device random;
        for (int attempt = 0; attempt < 100 && !error && path_.empty(); ++attempt) {
            const std::filesystem::path candidate = base / ("card-image-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
        }
#else
        char pattern[] = "/tmp/card-image-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made != nullptr) path_ = made;
#endif
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string Put(const std::string& name, const std::vector<unsigned char>& bytes) const {
        std::string full = path_ + "/" + name;
        std::FILE* f = std::fopen(full.c_str(), "wb");
        if (f == nullptr) return full;
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return full;
    }

private:
    std::string path_;
};

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    unsigned char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// An 8-bit RGB PNG of w x h whose pixel (x, y), y from the BOTTOM, is colour(x, y).
inline std::vector<unsigned char> MakePng(int w, int h, const std::function<Rgb(int, int)>& colour) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            Rgb c = colour(x, h - 1 - row);
            unsigned char* p = &rgb[(static_cast<std::size_t>(row) * w + x) * 3];
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
        }
    }
    return EncodePngRgb(w, h, rgb);
}

}  // namespace imagetest
