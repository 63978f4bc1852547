// cardpictures - checks a folder of someone's pictures for a card and turns them
// into the pictures the card carries inside it.
//
//   cardpictures SOURCE_DIR OUT_DIR
//
// SOURCE_DIR is only ever read. Its pictures are found by name, without regard
// to case: the border is border.<anything> (or just "border"), the pages are
// page1 ... page5, also written page01, "page 1", page_1 or page-1. What a file
// holds (JPEG, PNG, HEIC, AVIF, WebP, GIF, TIFF or BMP) is read from its first
// bytes, whatever its name says. Every folder problem gets one message that names the files it is
// about, and nothing is written unless all is well. A file whose name only
// looks like a picture's (an accented letter, a full-width digit, a stray space
// or line break) is passed over and named, with what its name lacks.
//
// What is written to OUT_DIR (border.png, page1.png ... as 8-bit RGB PNG, the
// form the build embeds) is what the card will show in its 640 x 480 window,
// made as card_conversion.h says (the maker page makes the same pictures).
//
// OUT_DIR must not be SOURCE_DIR or lie inside it (compared by device and
// inode, so links and other spellings of a path are seen through).
//
//   cardpictures --book BOOK.txt CARD_DIR
//
// writes the layout of the book at rest, spread by spread, of the card whose
// pictures CARD_DIR holds (border.png, page1.png ... as written above, or the
// pictures a build embeds), as card_still.h lays it out and writes it: what a
// web page of the card shows where no script runs. A page file that is not
// there is a page the card does not have.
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
#include "resources/card_pictures.h"
#include "tools/cardpictures/card_conversion.h"
#include "tools/cardpictures/card_names.h"
#include "tools/cardpictures/card_still.h"

namespace {

static_assert(sizeof(kCardPictures) / sizeof(kCardPictures[0]) == kCardRoles, "the border and one entry a page");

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

// Reads and decodes one picture of the folder, turned upright; false after the
// one message that says why.
bool Decode(const std::string& folder, const std::string& name, Picture* picture) {
    const std::string path = folder + "/" + name;
    std::vector<unsigned char> bytes;
    std::string why;
    if (!ReadWholeFile(path, &bytes, &why)) {
        Problem("cannot read " + path + ": " + why);
        return false;
    }
    std::string note, problem;
    if (!DecodePicture(path, bytes.data(), bytes.size(), picture, &note, &problem)) {
        Problem(problem);
        return false;
    }
    // Every line about what was done names the file by its name, not its path.
    if (note.compare(0, path.size(), path) == 0) note = name + note.substr(path.size());
    if (!note.empty()) notes.push_back(note);
    return true;
}

// Writes bytes as the file target through a temporary name beside it, so an
// interrupted run never leaves half a file for the build to embed.
bool WriteWholeFile(const std::string& target, const std::string& temporary, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    bool written = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int error = errno;
    if (f != nullptr && std::fclose(f) != 0) written = false;
    if (!written) {
        Problem("cannot write " + target + ": " + std::strerror(f == nullptr || error != 0 ? error : errno));
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        Problem("cannot write " + target + ": " + std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Writes a picture as OUT_DIR/<role>.png.
bool WritePicture(const std::string& out, const char* file, const CardImage& pic) {
    std::vector<unsigned char> png;
    std::string problem;
    if (!EncodeCardPicture(pic, &png, &problem)) {
        Problem(problem);
        return false;
    }
    return WriteWholeFile(out + "/" + file, out + "/." + file + ".part", png);
}

// cardpictures --book BOOK CARD_DIR: the book at rest of the card whose
// pictures CARD_DIR holds.
int WriteBook(const std::string& out, const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        Problem(folder + (errno == ENOENT ? " does not exist" : ": " + std::string(std::strerror(errno))));
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        Problem(folder + " is not a folder");
        return 1;
    }
    std::vector<unsigned char> files[kCardRoles];
    for (int role = 0; role < kCardRoles; ++role) {
        const std::string path = folder + "/" + kCardPictures[role].file;
        std::string why;
        if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
            if (role == 0) Problem(folder + " has no " + kCardPictures[role].file + ": a card has a border");
            continue;
        }
        if (!ReadWholeFile(path, &files[role], &why)) Problem("cannot read " + path + ": " + why);
    }
    if (problems > 0) return 1;
    StillPicture border{files[0].data(), files[0].size()};
    StillPicture pages[kCardRoles - 1];
    for (int role = 1; role < kCardRoles; ++role) {
        pages[role - 1] = StillPicture{files[role].data(), files[role].size()};
    }
    CardStill book;
    std::string problem;
    if (!LayOutCardStill(border, pages, kCardRoles - 1, &book, &problem)) {
        Problem("no book of the card in " + folder + ": " + problem);
        return 1;
    }
    int ids[kCardRoles];
    for (int role = 0; role < kCardRoles; ++role) ids[role] = kCardPictures[role].id;
    const std::string text = CardStillText(book, ids);
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    // The temporary file lies beside the layout, under a name of its own.
    const std::size_t slash = out.rfind('/');
    const std::string temporary = (slash == std::string::npos ? std::string() : out.substr(0, slash + 1)) + "." +
                                  out.substr(slash == std::string::npos ? 0 : slash + 1) + ".part";
    return WriteWholeFile(out, temporary, bytes) ? 0 : 1;
}

// A folder given on the command line: true when it is one; otherwise false
// after the one message that says what it is instead (as make-card says it of
// a pictures folder) and what to give (`give`; `hint` after it where the
// folder is not there at all).
bool IsFolder(const std::string& path, const char* give, const char* hint, struct stat* st) {
    if (stat(path.c_str(), st) == 0) {
        if (S_ISDIR(st->st_mode)) return true;
        std::fprintf(stderr, "cardpictures: %s is a file, not a folder: give %s\n", path.c_str(), give);
        return false;
    }
    const int error = errno;
    struct stat link;
    if (error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::fprintf(stderr, "cardpictures: %s does not exist (a link to a place that is gone): give %s\n",
                     path.c_str(), give);
    } else if (error == ENOENT || error == ENOTDIR) {
        std::fprintf(stderr, "cardpictures: %s does not exist: give %s%s\n", path.c_str(), give, hint);
    } else {
        std::fprintf(stderr, "cardpictures: cannot open %s: %s\n", path.c_str(), std::strerror(error));
    }
    return false;
}

int Usage() {
    std::fprintf(stderr, "usage: cardpictures SOURCE_DIR OUT_DIR\n"
                         "       cardpictures --book BOOK.txt CARD_DIR\n"
                         "  SOURCE_DIR holds border.* and page1.* ... page5.* (JPEG, PNG, HEIC, AVIF, WebP, GIF,\n"
                         "  TIFF or BMP); it is only read\n"
                         "  CARD_DIR holds a card's pictures (border.png, page1.png ... as OUT_DIR gets them)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--book") == 0) return argc == 4 ? WriteBook(argv[2], argv[3]) : Usage();
    if (argc != 3) return Usage();
    const std::string source = argv[1];
    const std::string out = argv[2];
    struct stat sourceStat, outStat;
    if (!IsFolder(source, "the folder that holds your pictures", " (border.*, page1.* ...)", &sourceStat) ||
        !IsFolder(out, "the folder to write the card's pictures in", "", &outStat)) {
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
    std::vector<std::string> candidates[kCardRoles];
    std::vector<std::string> strayPages, seen, nearMisses;
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int role = RoleOfName(name);
        if (role == -1) {
            if (name[0] != '.') seen.push_back(name);
            const std::string note = NearMissNote(name);
            if (!note.empty()) nearMisses.push_back(note);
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
    for (int role = 1; role < kCardRoles; ++role) anyPage = anyPage || !candidates[role].empty();
    if (candidates[0].empty()) {
        Problem(source + " has no border: add the background picture as border.jpg (or .png, .heic, .webp, .gif, " +
                ".tif, .bmp)" +
                (seen.empty() ? std::string() : "; the folder holds " + JoinNames(seen)));
    }
    if (!anyPage && strayPages.empty()) {
        Problem(source + " has no pages: add them as page1.jpg ... page5.jpg (or .png, .heic, .webp, .gif, " +
                ".tif, .bmp)" +
                (seen.empty() ? std::string() : "; the folder holds " + JoinNames(seen)));
    }
    if (!strayPages.empty()) Problem(StrayPagesNote(strayPages, source));
    for (int role = 0; role < kCardRoles; ++role) {
        if (candidates[role].size() > 1) Problem(SeveralFilesNote(role, candidates[role], source));
    }

    // Decode and scale, one picture at a time (only the card-sized results are kept).
    CardImage pictures[kCardRoles];
    double scale = 1.0;
    bool borderReady = false;
    if (candidates[0].size() == 1) {
        Picture image;
        CardImage& border = pictures[0];
        border.file = candidates[0][0];
        std::string problem;
        if (Decode(source, border.file, &image)) {
            if (MakeBorder(image, &border, &scale, &problem)) {
                border.present = true;
                borderReady = true;
                const std::string note = BorderNote(border.file, static_cast<int>(image.width),
                                                    static_cast<int>(image.height), scale);
                if (!note.empty()) notes.push_back(note);
            } else {
                Problem(problem);
            }
        }
    }

    int pageCount = 0;
    int firstWidth = 0, firstHeight = 0;
    for (int role = 1; role < kCardRoles; ++role) {
        if (candidates[role].size() != 1) continue;
        CardImage& page = pictures[role];
        page.file = candidates[role][0];
        Picture image;
        if (!Decode(source, page.file, &image)) continue;
        const int index = pageCount++;  // its place in the book: even on the left, odd on the right
        if (!borderReady) continue;     // its size on the card is not known
        std::string note, problem;
        const PageSize size = FitPage(page.file, image.width, image.height, index, scale, firstWidth, firstHeight, &note);
        if (!note.empty()) notes.push_back(note);
        const int width = size.width, height = size.height;
        if (!ScalePicture(image, width, height, &page, &problem)) {
            Problem(problem);
            continue;
        }
        page.present = true;
        if (index == 0) {
            firstWidth = width;
            firstHeight = height;
        }
    }

    if (problems > 0) return 1;
    for (int role = 0; role < kCardRoles; ++role) {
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
    const std::string missing = MissingPagesNote(pageCount);
    if (!missing.empty()) std::printf("cardpictures: %s\n", missing.c_str());
    return 0;
}
