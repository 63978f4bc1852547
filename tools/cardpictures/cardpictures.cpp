// cardpictures - checks a folder of someone's pictures for a card and turns them
// into the pictures the card carries inside it.
//
//   cardpictures SOURCE_DIR OUT_DIR
//
// SOURCE_DIR is only ever read. Its pictures are found by name, without regard
// to case: the border is border.<anything> (or just "border"), the pages are
// page1 ... page5, also written page01, "page 1", page_1 or page-1. What a file
// holds (PNG, JPEG, TIFF or BMP) is read from its first bytes, whatever its
// name says. Every folder problem gets one message that names the files it is
// about, and nothing is written unless all is well.
//
// What is written to OUT_DIR (border.png, page1.png ... as 8-bit RGB PNG, the
// form the build embeds) is what the card will show in its 640 x 480 window:
//   - the border is scaled, proportions kept, to fill 640 x 480; a border of
//     other proportions than 4:3 is not cut: it is centred, and the bands left
//     above and below it (or beside it) take the average colour of the border's
//     edge next to them;
//   - every page is scaled by the same factor, so the book keeps its size
//     against the border;
//   - a page that would then not fit its half of the spread (the first page:
//     half the card; a later left page: as wide as the first page, so that it
//     ends at the spine; a later right page: half the card; every page: no
//     higher than the card above the spread's lower edge) is made smaller,
//     proportions kept, until it fits, and a line says so.
// Shrinking averages the area each new pixel covers; enlarging interpolates.
//
// OUT_DIR must not be SOURCE_DIR or lie inside it (compared by device and
// inode, so links and other spellings of a path are seen through).
// Exit status: 0 done, 1 a picture or the folder is refused, 2 wrong arguments.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/image_kit.h"
#include "image/image_loader.h"
#include "image/picture_format.h"
#include "resources/card_pictures.h"
#include "tools/common/png_writer.h"
#include "tools/common/resample.h"

namespace {

constexpr int kRoles = 1 + kPageResourceCount;  // border, page1 ... page5, as in kCardPictures
static_assert(sizeof(kCardPictures) / sizeof(kCardPictures[0]) == kRoles, "the border and one entry a page");
constexpr int kCardWidth = kCardWindowWidth;
constexpr int kCardHeight = kCardWindowHeight;
const char kFormats[] = "PNG, JPEG, TIFF or BMP";

// ---------------------------------------------------------------------------
// Messages: problems go to stderr at once, lines about what was done to the
// pictures are kept for the end (they mean nothing when the card is refused).
// ---------------------------------------------------------------------------

int problems = 0;
std::vector<std::string> notes;

void Problem(const std::string& text) {
    std::fprintf(stderr, "cardpictures: %s\n", text.c_str());
    ++problems;
}

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string JoinNames(const std::vector<std::string>& names, std::size_t most = 8) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < most; ++i) text += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > most) text += ", ... (" + std::to_string(names.size()) + " in all)";
    return text;
}

// ---------------------------------------------------------------------------
// The folders
// ---------------------------------------------------------------------------

// 1 when dir is the folder `outer` (device and inode) or lies inside it, 0 when
// it does not, -1 when that cannot be told. Walks up through ".." from dir
// itself, so every link and every other spelling of the path is seen through.
int SameOrInside(const std::string& dir, const struct stat& outer) {
    int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    for (int depth = 0; depth < 4096; ++depth) {
        struct stat here;
        if (fstat(fd, &here) != 0) break;
        if (here.st_dev == outer.st_dev && here.st_ino == outer.st_ino) {
            close(fd);
            return 1;
        }
        const int parent = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = parent;
        if (fd < 0) return -1;
        struct stat up;
        if (fstat(fd, &up) != 0) break;
        if (up.st_dev == here.st_dev && up.st_ino == here.st_ino) {  // the root: its ".." is itself
            close(fd);
            return 0;
        }
    }
    if (fd >= 0) close(fd);
    return -1;
}

// The role a file name gives: 0 the border, 1 ... 5 a page. -1 for a name
// that is no picture of the card; -2 for one that looks like a page but has no
// number from 1 to 5 (page6, page0, page).
int RoleOfName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    std::string stem = name.substr(0, dot == std::string::npos || dot == 0 ? name.size() : dot);
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (stem == "border") return 0;
    if (stem.compare(0, 4, "page") != 0) return -1;
    std::size_t i = 4;
    if (i < stem.size() && (stem[i] == ' ' || stem[i] == '_' || stem[i] == '-')) ++i;
    if (i == stem.size()) return -2;
    int number = 0;
    for (; i < stem.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(stem[i]))) return -1;  // "pages", "page1 copy"
        if (number < 1000) number = number * 10 + (stem[i] - '0');
    }
    return number >= 1 && number <= kPageResourceCount ? number : -2;
}

std::string RoleName(int role) { return role == 0 ? "the border" : "page " + std::to_string(role); }

// Reads a regular file whole (at most the kit's file limit). A name that is a
// pipe or a device is never opened for reading in a way that could wait.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *why = "it is not a plain file";
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > KIT_MAX_FILE_BYTES) {
        close(fd);
        *why = "it is larger than 512 MiB";
        return false;
    }
    bytes->resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes->resize(done);  // a file that shrank while read is taken as it was read
    return true;
}

// ---------------------------------------------------------------------------
// The pictures
// ---------------------------------------------------------------------------

// A picture as the card will carry it: bottom row first, 3 bytes a pixel.
struct CardImage {
    bool present = false;
    std::string file;  // the name in the source folder
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// Decodes one picture of the folder; false after the one message that says why.
bool Decode(const std::string& folder, const std::string& name, KitImage* image) {
    const std::string path = folder + "/" + name;
    std::vector<unsigned char> bytes;
    std::string why;
    if (!ReadWholeFile(path, &bytes, &why)) {
        Problem("cannot read " + path + ": " + why);
        return false;
    }
    if (bytes.empty()) {
        Problem(path + " is empty: it holds no picture");
        return false;
    }
    const PictureFormat format = PictureFormatOfContent(bytes.data(), bytes.size());
    if (format.name == nullptr) {
        Problem(path + " is not a picture the card can use: it must be a " + kFormats + " file");
        return false;
    }
    if (format.kitFormat < 0) {
        Problem(path + " is a " + format.name + " picture; the card takes " + kFormats +
                ": save it again in one of those formats");
        return false;
    }
    if (!image->LoadMemory(bytes.data(), bytes.size(), format.kitFormat)) {
        Problem("cannot read " + path + ": it is a " + format.name +
                " file, but it is damaged or of a kind the card cannot decode; save it again as " + kFormats);
        return false;
    }
    return true;
}

// Scales a decoded picture to width x height into pic.
bool Scale(const KitImage& image, int width, int height, CardImage* pic) {
    pic->width = width;
    pic->height = height;
    pic->pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    if (!ResampleRgb(image.Pixels(), static_cast<int>(image.GetWidth()), static_cast<int>(image.GetHeight()),
                     pic->pixels.data(), width, height)) {
        Problem("not enough memory to scale " + pic->file);
        return false;
    }
    return true;
}

// A length times the scale, rounded, at least 1 pixel.
int ScaledLength(std::uint32_t length, double scale) {
    const double v = std::floor(length * scale + 0.5);
    return v < 1.0 ? 1 : (v > 1e6 ? 1000000 : static_cast<int>(v));
}

// The average colour of count pixels step bytes apart.
void AverageColour(const unsigned char* first, int count, std::size_t step, unsigned char rgb[3]) {
    for (int c = 0; c < 3; ++c) {
        std::uint64_t sum = 0;
        for (int i = 0; i < count; ++i) sum += first[i * step + c];
        rgb[c] = static_cast<unsigned char>((sum + count / 2) / count);
    }
}

// The border, brought to exactly the card's size: scaled with its proportions
// kept until it fills one direction, centred, and the bands beside it filled
// with the average colour of the edge next to them. Returns the scale.
bool MakeBorder(const KitImage& image, CardImage* border, double* scale) {
    const std::uint32_t w = image.GetWidth(), h = image.GetHeight();
    *scale = std::min(static_cast<double>(kCardWidth) / w, static_cast<double>(kCardHeight) / h);
    const int sw = std::min(kCardWidth, ScaledLength(w, *scale));
    const int sh = std::min(kCardHeight, ScaledLength(h, *scale));
    CardImage scaled;
    scaled.file = border->file;
    if (!Scale(image, sw, sh, &scaled)) return false;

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

std::string Factor(double scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", scale);
    return text;
}

// Writes a picture as OUT_DIR/<role>.png through a temporary name, so an
// interrupted run never leaves half a picture for the build to embed.
bool WritePicture(const std::string& out, const char* file, const CardImage& pic) {
    const std::string target = out + "/" + file;
    const std::string temporary = out + "/." + file + ".part";
    std::string error;
    if (!WritePngRgb(temporary.c_str(), pic.width, pic.height, pic.pixels.data(), PngRows::BottomFirst, &error)) {
        Problem(error);
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        Problem("cannot write " + target + ": " + std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cardpictures SOURCE_DIR OUT_DIR\n"
                             "  SOURCE_DIR holds border.* and page1.* ... page5.* (%s); it is only read\n",
                     kFormats);
        return 2;
    }
    const std::string source = argv[1];
    const std::string out = argv[2];
    struct stat sourceStat;
    if (stat(source.c_str(), &sourceStat) != 0 || !S_ISDIR(sourceStat.st_mode)) {
        std::fprintf(stderr, "cardpictures: %s is not a folder\n", source.c_str());
        return 1;
    }
    struct stat outStat;
    if (stat(out.c_str(), &outStat) != 0 || !S_ISDIR(outStat.st_mode)) {
        std::fprintf(stderr, "cardpictures: %s is not a folder\n", out.c_str());
        return 1;
    }
    // Never write among the pictures being read.
    const int inside = SameOrInside(out, sourceStat);
    if (inside != 0) {
        std::fprintf(stderr,
                     inside > 0 ? "cardpictures: will not write into %s: it is, or lies inside, the pictures folder "
                                  "%s, which is only read\n"
                                : "cardpictures: cannot tell whether %s lies inside the pictures folder %s; "
                                  "nothing written\n",
                     out.c_str(), source.c_str());
        return 1;
    }

    // Which file is which picture.
    DIR* d = opendir(source.c_str());
    if (d == nullptr) {
        std::fprintf(stderr, "cardpictures: cannot read the folder %s: %s\n", source.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<std::string> candidates[kRoles];
    std::vector<std::string> strayPages, seen;
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int role = RoleOfName(name);
        if (role == -1) {
            if (name[0] != '.') seen.push_back(name);
        } else if (role == -2) {
            strayPages.push_back(name);
        } else {
            candidates[role].push_back(name);
        }
    }
    closedir(d);
    for (auto& list : candidates) std::sort(list.begin(), list.end());
    std::sort(strayPages.begin(), strayPages.end());
    std::sort(seen.begin(), seen.end());

    bool anyPage = false;
    for (int role = 1; role < kRoles; ++role) anyPage = anyPage || !candidates[role].empty();
    if (candidates[0].empty()) {
        Problem(source + " has no border: add the background picture as border.png (or .jpg, .tif, .bmp)" +
                (seen.empty() ? std::string() : "; the folder holds " + JoinNames(seen)));
    }
    if (!anyPage && strayPages.empty()) {
        Problem(source + " has no pages: add them as page1.png ... page5.png (or .jpg, .tif, .bmp)" +
                (seen.empty() ? std::string() : "; the folder holds " + JoinNames(seen)));
    }
    if (!strayPages.empty()) {
        Problem("a card has the pages page1 ... page5; " + JoinNames(strayPages) + (strayPages.size() == 1 ? " is" : " are") +
                " not among them in " + source + ": rename or move " + (strayPages.size() == 1 ? "it" : "them"));
    }
    for (int role = 0; role < kRoles; ++role) {
        if (candidates[role].size() > 1) {
            Problem(source + " has " + std::to_string(candidates[role].size()) + " files for " + RoleName(role) +
                    ": " + JoinNames(candidates[role]) + "; keep only one");
        }
    }

    // Decode and scale, one picture at a time (only the card-sized results are kept).
    CardImage pictures[kRoles];
    double scale = 1.0;
    bool borderReady = false;
    if (candidates[0].size() == 1) {
        KitImage image;
        CardImage& border = pictures[0];
        border.file = candidates[0][0];
        if (Decode(source, border.file, &image) && MakeBorder(image, &border, &scale)) {
            border.present = true;
            borderReady = true;
            const int w = static_cast<int>(image.GetWidth()), h = static_cast<int>(image.GetHeight());
            if (w != kCardWidth || h != kCardHeight) {
                std::string note = "the border (" + border.file + ") is " + Size(w, h) +
                                   ", so it and every page are scaled by " + Factor(scale) + " to make the card " +
                                   Size(kCardWidth, kCardHeight);
                const int sw = std::min(kCardWidth, ScaledLength(image.GetWidth(), scale));
                const int sh = std::min(kCardHeight, ScaledLength(image.GetHeight(), scale));
                if (sw != kCardWidth || sh != kCardHeight) {
                    note += "; the border then is " + Size(sw, sh) + " and the bands " +
                            (sh < kCardHeight ? "above and below" : "beside") + " it take the colours of its edges";
                }
                notes.push_back(note);
            }
        }
    }

    int pageCount = 0;
    int firstWidth = 0, firstHeight = 0;
    for (int role = 1; role < kRoles; ++role) {
        if (candidates[role].size() != 1) continue;
        CardImage& page = pictures[role];
        page.file = candidates[role][0];
        KitImage image;
        if (!Decode(source, page.file, &image)) continue;
        const int index = pageCount++;  // its place in the book: even on the left, odd on the right
        if (!borderReady) continue;     // its size on the card is not known
        const std::uint32_t w = image.GetWidth(), h = image.GetHeight();
        int width = ScaledLength(w, scale), height = ScaledLength(h, scale);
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
        const bool fits = index == 0 ? PageFitsHalfSpread(width, height, kCardWidth, kCardHeight)
                                     : width <= roomWidth && height <= roomHeight;
        if (!fits) {
            std::uint32_t fw = 0, fh = 0, ox = 0, oy = 0;
            FitRect(static_cast<std::uint32_t>(roomWidth), static_cast<std::uint32_t>(roomHeight), w, h, &fw, &fh,
                    &ox, &oy);
            notes.push_back(page.file + " would be " + Size(width, height) + " on the card, more than fits " + room +
                            ": made " + Size(std::max<int>(1, fw), std::max<int>(1, fh)) + ", proportions kept");
            width = std::max<int>(1, static_cast<int>(fw));
            height = std::max<int>(1, static_cast<int>(fh));
        }
        if (!Scale(image, width, height, &page)) continue;
        page.present = true;
        if (index == 0) {
            firstWidth = width;
            firstHeight = height;
        }
    }

    if (problems > 0) return 1;
    for (int role = 0; role < kRoles; ++role) {
        const char* name = kCardPictures[role].file;
        if (pictures[role].present) {
            if (!WritePicture(out, name, pictures[role])) return 1;
        } else {
            // A page left out must not come back from an earlier run.
            const std::string stale = out + "/" + name;
            if (std::remove(stale.c_str()) != 0 && errno != ENOENT) {
                Problem("cannot remove " + stale + ": " + std::strerror(errno));
                return 1;
            }
        }
    }
    for (const std::string& note : notes) std::printf("cardpictures: %s\n", note.c_str());
    if (pageCount < kPageResourceCount) {
        std::printf("cardpictures: %d of %d pages; the book leaves the missing ones out\n", pageCount,
                    kPageResourceCount);
    }
    return 0;
}
