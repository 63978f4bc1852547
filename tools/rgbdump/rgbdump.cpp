// rgbdump - runs LoadImageRgb and writes what it returns as a binary PPM.
//
//   rgbdump FILE [BOX_WIDTH BOX_HEIGHT]
//   rgbdump --resource ID [BOX_WIDTH BOX_HEIGHT]
//
// A box edge of -1 (or no box) means the picture's own size. The PPM (P6) goes
// to stdout with the top row first, as PPM has it, so the loader's bottom-up
// rows are written in reverse. On failure the loader's debug message is on
// stderr (this tool always opens the debug channel: showing what the loader
// says is its job) and the exit code is 1; a wrong command line exits 2.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "image/image_loader.h"
#include "resources/card_pictures.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: rgbdump FILE [BOX_WIDTH BOX_HEIGHT]\n"
                 "       rgbdump --resource ID [BOX_WIDTH BOX_HEIGHT]\n"
                 "Writes the decoded picture as a binary PPM to stdout; -1 for a box edge means the picture's own.\n");
    return 2;
}

// A box edge: -1 or a whole number from 0 to 2^32 - 2.
bool ParseEdge(const char* text, std::uint32_t* edge) {
    if (std::strcmp(text, "-1") == 0) {
        *edge = 0xFFFFFFFFu;
        return true;
    }
    if (text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value >= 0xFFFFFFFFull) return false;
    *edge = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The PPM is binary. In the C runtime's default text mode every 0x0A byte
    // of it would come out as 0x0D 0x0A.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const char* path = nullptr;
    int resourceId = 0;
    int next = 1;
    if (argc >= 3 && std::strcmp(argv[1], "--resource") == 0) {
        char* end = nullptr;
        errno = 0;
        long id = std::strtol(argv[2], &end, 10);
        if (errno != 0 || *end != '\0' || id <= 0 || id > 0x7FFFFFFF) return Usage();
        resourceId = static_cast<int>(id);
        next = 3;
    } else if (argc >= 2 && argv[1][0] != '\0' && std::strcmp(argv[1], "--resource") != 0) {
        path = argv[1];
        next = 2;
    } else {
        return Usage();
    }
    std::uint32_t boxWidth = 0xFFFFFFFFu, boxHeight = 0xFFFFFFFFu;
    if (argc == next + 2) {
        if (!ParseEdge(argv[next], &boxWidth) || !ParseEdge(argv[next + 1], &boxHeight)) return Usage();
    } else if (argc != next) {
        return Usage();
    }

#ifdef _WIN32
    _putenv_s("HAPPY_BIRTHDAY_DEBUG", "1");
#else
    setenv("HAPPY_BIRTHDAY_DEBUG", "1", 1);
#endif
    RgbImage* image = LoadImageRgb(path, boxWidth, boxHeight, resourceId, resourceId != 0 ? kPictureType : nullptr);
    if (image == nullptr) return 1;  // the loader has said why on stderr
    std::printf("P6\n%d %d\n255\n", image->width, image->height);
    const std::size_t rowBytes = static_cast<std::size_t>(image->width) * 3;
    bool ok = true;
    for (std::int32_t row = image->height - 1; row >= 0 && ok; --row) {
        if (rowBytes != 0) {
            ok = std::fwrite(image->pixels + static_cast<std::size_t>(row) * rowBytes, 1, rowBytes, stdout) == rowBytes;
        }
    }
    FreeRgbImage(image);
    if (std::fflush(stdout) != 0 || !ok) {
        std::fprintf(stderr, "rgbdump: cannot write the picture\n");
        return 1;
    }
    return 0;
}
