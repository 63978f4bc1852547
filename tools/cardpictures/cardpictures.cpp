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
// about, and nothing is written unless all is well. A file whose name only
// looks like a picture's (an accented letter, a full-width digit, a stray space
// or line break) is passed over and named, with what its name lacks.
//
// A photo is turned upright first, as its EXIF Orientation tag (JPEG) or its
// orientation tag (TIFF) says, so every rule below and every size in the
// messages is that of the picture as it is meant to be seen.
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
#include "tools/cardpictures/orientation.h"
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

// A file name as a message shows it: on one line, a control character (a line
// break, a tab) written as \n, \t or \xNN; anything else as it is.
std::string Shown(const std::string& name) {
    std::string text;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            text += hex;
        }
    }
    return text;
}

std::string JoinNames(const std::vector<std::string>& names, std::size_t most = 8) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < most; ++i) text += (i == 0 ? "" : ", ") + Shown(names[i]);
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

// -- Names that are almost those of a picture -------------------------------
//
// A name the maker does not read may still have been meant for a picture: a
// letter with an accent (pagé2), a full-width digit from an East Asian input
// method (page３), a space before the dot (page 1 .bmp), a line break pasted in
// (page4\n.png). Such a name is folded to what it looks like; when that is the
// name of a picture, the file is named with what kept it from being read.

// One code point from UTF-8 at text[*i], advancing *i; -1 for a byte that does
// not begin a well-formed sequence (it is then taken alone).
long NextCodePoint(const std::string& text, std::size_t* i) {
    const unsigned char first = static_cast<unsigned char>(text[*i]);
    const int extra = first < 0x80 ? 0 : (first >> 5) == 6 ? 1 : (first >> 4) == 14 ? 2 : (first >> 3) == 30 ? 3 : -1;
    if (extra < 0 || *i + extra >= text.size()) {
        ++*i;
        return -1;
    }
    long code = extra == 0 ? first : first & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[*i + k]);
        if ((next & 0xc0) != 0x80) {
            ++*i;
            return -1;
        }
        code = (code << 6) | (next & 0x3f);
    }
    *i += extra + 1;
    return code;
}

std::string Utf8(long code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
    return out;
}

std::string CodeName(long code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04lX", code);
    return text;
}

// The plain letter an accented Latin letter of U+00C0 ... U+00FF is written
// over, or 0.
char UnaccentedLatin(long code) {
    static const char kBase[] =
        "AAAAAAACEEEEIIII"   // U+00C0 ...
        "DNOOOOO\0OUUUUY\0s"  // U+00D0 ... (the multiplication sign, the thorn: none)
        "aaaaaaaceeeeiiii"   // U+00E0 ...
        "dnooooo\0ouuuuy\0y";  // U+00F0 ... (the division sign, the thorn: none)
    return code >= 0xc0 && code <= 0xff ? kBase[code - 0xc0] : 0;
}

// Cyrillic letters drawn like Latin ones (a keyboard left on another layout).
char LatinLookAlike(long code) {
    static const struct { long code; char latin; } kPairs[] = {
        {0x0430, 'a'}, {0x0435, 'e'}, {0x043e, 'o'}, {0x0440, 'p'}, {0x0441, 'c'}, {0x0443, 'y'}, {0x0445, 'x'},
        {0x0456, 'i'}, {0x0410, 'A'}, {0x0415, 'E'}, {0x041e, 'O'}, {0x0420, 'P'}, {0x0421, 'C'}, {0x0412, 'B'},
        {0x041d, 'H'}, {0x0406, 'I'}, {0x0455, 's'}, {0x0501, 'd'}};
    for (const auto& pair : kPairs) {
        if (pair.code == code) return pair.latin;
    }
    return 0;
}

// The name a file name looks like, and what sets it apart (empty when nothing
// does, or when it is no picture's name however it is looked at).
struct LookAlike {
    std::string name;
    std::string why;
};

LookAlike FoldName(const std::string& name) {
    std::string folded;
    std::vector<std::string> why;
    auto because = [&why](const std::string& reason) {
        if (std::find(why.begin(), why.end(), reason) == why.end()) why.push_back(reason);
    };
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        const long code = NextCodePoint(name, &i);
        if (code < 0) {
            folded += name[at];  // not UTF-8: kept as it is, and then no name matches
        } else if (code == '\n' || code == '\r') {
            because("a line break in the name");
        } else if (code == '\t') {
            folded += ' ';
            because("a tab in the name, where a space would do");
        } else if (code < 0x20 || code == 0x7f) {
            because("an invisible control character (" + CodeName(code) + ") in the name");
        } else if (code < 0x80) {
            folded += static_cast<char>(code);
        } else if (code == 0xa0 || (code >= 0x2000 && code <= 0x200a) || code == 0x202f || code == 0x3000) {
            folded += ' ';
            because("a space that is not a plain space (" + CodeName(code) + ")");
        } else if ((code >= 0x200b && code <= 0x200d) || code == 0x2060 || code == 0xfeff || code == 0xad) {
            because("an invisible character (" + CodeName(code) + ")");
        } else if (code >= 0xff01 && code <= 0xff5e) {
            folded += static_cast<char>(code - 0xfee0);
            because("the full-width character " + Utf8(code) + " (" + CodeName(code) + ")");
        } else if (code >= 0x0300 && code <= 0x036f) {
            because("an accent (" + CodeName(code) + ")");
        } else if (const char plain = UnaccentedLatin(code)) {
            folded += plain;
            because("the accented letter " + Utf8(code));
        } else if (const char latin = LatinLookAlike(code)) {
            folded += latin;
            because("the letter " + Utf8(code) + " (" + CodeName(code) + ") of another alphabet, which looks like " +
                    latin);
        } else {
            folded += name.substr(at, i - at);
        }
    }
    // Spaces round the name's stem (before the dot of its ending, or at its start).
    const std::size_t dot = folded.rfind('.');
    std::string stem = folded.substr(0, dot == std::string::npos || dot == 0 ? folded.size() : dot);
    const std::string ending = folded.substr(stem.size());
    const std::size_t first = stem.find_first_not_of(' ');
    const std::size_t last = stem.find_last_not_of(' ');
    if (first == std::string::npos) return {};
    if (first > 0) because("a space at the start of the name");
    if (last + 1 < stem.size()) because(dot == std::string::npos || dot == 0 ? "a space at the end of the name"
                                                                             : "a space before the dot");
    stem = stem.substr(first, last + 1 - first);
    std::string ends = ending;
    while (ends.size() > 1 && ends.back() == ' ') ends.pop_back();
    if (ends.size() != ending.size()) because("a space at the end of the name");
    if (why.empty()) return {};
    std::string text = why[0];
    for (std::size_t k = 1; k < why.size(); ++k) text += (k + 1 == why.size() ? " and " : ", ") + why[k];
    return {stem + ends, text};
}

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

// Decodes one picture of the folder and turns it upright; false after the one
// message that says why.
bool Decode(const std::string& folder, const std::string& name, Picture* picture) {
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
    KitImage image;
    if (!image.LoadMemory(bytes.data(), bytes.size(), format.kitFormat)) {
        Problem("cannot read " + path + ": it is a " + format.name +
                " file, but it is damaged or of a kind the card cannot decode; save it again as " + kFormats);
        return false;
    }
    const int orientation = StoredOrientation(bytes.data(), bytes.size(), format.kitFormat);
    picture->width = image.GetWidth();
    picture->height = image.GetHeight();
    picture->pixels.reset(image.Release());
    if (!TurnUpright(picture, orientation, format.kitFormat)) {
        Problem("not enough memory to turn " + path + " upright");
        return false;
    }
    return true;
}

// Scales a decoded picture to width x height into pic.
bool Scale(const Picture& image, int width, int height, CardImage* pic) {
    pic->width = width;
    pic->height = height;
    pic->pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    if (!ResampleRgb(image.pixels.get(), static_cast<int>(image.width), static_cast<int>(image.height),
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
bool MakeBorder(const Picture& image, CardImage* border, double* scale) {
    const std::uint32_t w = image.width, h = image.height;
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
    std::vector<std::string> strayPages, seen, nearMisses;
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int role = RoleOfName(name);
        if (role == -1) {
            if (name[0] != '.') seen.push_back(name);
            const LookAlike like = FoldName(name);
            const int meant = like.why.empty() ? -1 : RoleOfName(like.name);
            if (meant >= 0) {
                nearMisses.push_back("\"" + Shown(name) + "\" is not read: its name looks like " +
                                     (meant == 0 ? "the border's" : "a name of page " + std::to_string(meant)) +
                                     " but has " + like.why + "; the maker reads only names in plain letters, digits "
                                     "and single spaces (rename it " + like.name + ")");
            }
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
    std::sort(nearMisses.begin(), nearMisses.end());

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
        Picture image;
        CardImage& border = pictures[0];
        border.file = candidates[0][0];
        if (Decode(source, border.file, &image) && MakeBorder(image, &border, &scale)) {
            border.present = true;
            borderReady = true;
            const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
            if (w != kCardWidth || h != kCardHeight) {
                std::string note = "the border (" + border.file + ") is " + Size(w, h) +
                                   ", so it and every page are scaled by " + Factor(scale) + " to make the card " +
                                   Size(kCardWidth, kCardHeight);
                const int sw = std::min(kCardWidth, ScaledLength(image.width, scale));
                const int sh = std::min(kCardHeight, ScaledLength(image.height, scale));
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
        Picture image;
        if (!Decode(source, page.file, &image)) continue;
        const int index = pageCount++;  // its place in the book: even on the left, odd on the right
        if (!borderReady) continue;     // its size on the card is not known
        const std::uint32_t w = image.width, h = image.height;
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
    for (const std::string& note : nearMisses) std::printf("cardpictures: %s\n", note.c_str());
    if (pageCount < kPageResourceCount) {
        std::printf("cardpictures: %d of %d pages; the book leaves the missing ones out\n", pageCount,
                    kPageResourceCount);
    }
    return 0;
}
