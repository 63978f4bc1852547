// image_kit.cpp - the kit image: loading and resampling.
#include "image/image_kit.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

#include "image/decoders.h"

namespace {

// The few file calls the reader needs, as each system spells them.
#ifdef _WIN32
// Windows opens in text mode unless told otherwise, which would turn CR LF
// pairs inside a picture into LF; _O_NOINHERIT keeps the handle out of any
// child process. A 64-bit stat, so a file past 2 GiB still reads its true size.
int OpenForReading(const char* path) { return ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
bool RegularFileSize(int fd, std::uint64_t* size) {
    struct _stat64 info;
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size < 0) return false;
    *size = static_cast<std::uint64_t>(info.st_size);
    return true;
}
// _read takes and returns an int: one call reads at most INT_MAX bytes.
long ReadSome(int fd, unsigned char* target, std::size_t count) {
    unsigned chunk = count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<unsigned>(count);
    return ::_read(fd, target, chunk);
}
void CloseFile(int fd) { ::_close(fd); }
#else
// O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one
// forever before the regular-file check could refuse it.
int OpenForReading(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); }
bool RegularFileSize(int fd, std::uint64_t* size) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
    *size = static_cast<std::uint64_t>(info.st_size);
    return true;
}
long ReadSome(int fd, unsigned char* target, std::size_t count) {
    return static_cast<long>(::read(fd, target, count));
}
void CloseFile(int fd) { ::close(fd); }
#endif

// Reads a regular file whole. Anything that is not a regular file (a folder, a
// pipe, a device) is refused rather than read, so a stray path can never block.
unsigned char* ReadWholeFile(const char* path, std::size_t* size) {
    *size = 0;
    if (path == nullptr || path[0] == '\0') return nullptr;
    int fd = OpenForReading(path);
    if (fd < 0) return nullptr;
    std::uint64_t fileSize = 0;
    if (!RegularFileSize(fd, &fileSize) || fileSize == 0 || fileSize > KIT_MAX_FILE_BYTES) {
        CloseFile(fd);
        return nullptr;
    }
    std::size_t expected = static_cast<std::size_t>(fileSize);
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(expected));
    if (bytes == nullptr) {
        CloseFile(fd);
        return nullptr;
    }
    std::size_t got = 0;
    while (got < expected) {
        long n = ReadSome(fd, bytes + got, expected - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file shrank under us, or a read error
        got += static_cast<std::size_t>(n);
    }
    CloseFile(fd);
    if (got == 0) {
        std::free(bytes);
        return nullptr;
    }
    *size = got;
    return bytes;
}

}  // namespace

bool KitImage::LoadMemory(const unsigned char* data, std::size_t size, int format) {
    Clear();
    tooLargeWidth_ = tooLargeHeight_ = 0;
    if (data == nullptr || size == 0) return false;
    KitForgetRefusedSize();
    PixelStore decoded;
    bool ok = false;
    switch (format) {
        case KIT_FORMAT_BMP: ok = DecodeBmp(data, size, &decoded); break;
        case KIT_FORMAT_JPEG: ok = DecodeJpeg(data, size, &decoded); break;
        case KIT_FORMAT_PNG: ok = DecodePng(data, size, &decoded); break;
        case KIT_FORMAT_TIFF: ok = DecodeTiff(data, size, &decoded); break;
        default: return false;
    }
    // A decoder never hands over a store the size rules forbid; checked once more
    // here so that no later arithmetic has to doubt it.
    if (!ok || decoded.Empty() || !KitSizeAcceptable(decoded.Width(), decoded.Height())) {
        if (!KitRefusedSize(&tooLargeWidth_, &tooLargeHeight_)) tooLargeWidth_ = tooLargeHeight_ = 0;
        return false;
    }
    store_.Take(decoded);
    return true;
}

bool KitImage::LoadFile(const char* path, int format) {
    Clear();
    std::size_t size = 0;
    unsigned char* bytes = ReadWholeFile(path, &size);
    if (bytes == nullptr) return false;
    bool ok = LoadMemory(bytes, size, format);
    std::free(bytes);
    return ok;
}

bool KitImage::Resample(std::uint32_t newWidth, std::uint32_t newHeight, int mode) {
    const std::uint32_t width = store_.Width(), height = store_.Height();
    if (mode != KIT_RESAMPLE_NEAREST || store_.Empty()) return false;
    if (newWidth == width && newHeight == height) return true;
    PixelStore resampled;
    if (!resampled.Allocate(newWidth, newHeight)) return false;

    // The steps are rounded to float once; each product is taken exactly (a
    // double holds it: both factors are far below 2^26 / 2^24 bits) and truncated.
    const float sx = static_cast<float>(static_cast<double>(width) / newWidth);
    const float sy = static_cast<float>(static_cast<double>(height) / newHeight);
    const std::size_t sourceRow = static_cast<std::size_t>(width) * 3;

    // Column lookup made once, then every row reuses it.
    std::uint32_t* columns = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * newWidth));
    if (columns == nullptr) return false;
    for (std::uint32_t x = 0; x < newWidth; ++x) {
        std::uint64_t sxIndex = static_cast<std::uint64_t>(static_cast<double>(x) * sx);
        if (sxIndex >= width) sxIndex = width - 1;  // float rounding must never leave the picture
        columns[x] = static_cast<std::uint32_t>(sxIndex * 3);
    }
    const unsigned char* pixels = store_.Pixels();
    unsigned char* out = resampled.Pixels();
    for (std::uint32_t y = 0; y < newHeight; ++y) {
        std::uint64_t syIndex = static_cast<std::uint64_t>(static_cast<double>(y) * sy);
        if (syIndex >= height) syIndex = height - 1;
        const unsigned char* row = pixels + static_cast<std::size_t>(syIndex) * sourceRow;
        for (std::uint32_t x = 0; x < newWidth; ++x) {
            const unsigned char* p = row + columns[x];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out += 3;
        }
    }
    std::free(columns);
    store_.Take(resampled);
    return true;
}
