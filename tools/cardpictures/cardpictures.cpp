// cardpictures - checks a folder of pictures for a card and turns them into the
// pictures the card carries inside it.
//
//   cardpictures SOURCE_DIR OUT_DIR
//
// SOURCE_DIR holds border.* and page1.* ... page5.*, each a PNG, JPEG, TIFF or
// BMP file (the extension, in any case, names the format). Each is decoded with
// the card's own loader and written to OUT_DIR as an 8-bit RGB PNG of the same
// name (border.png, page1.png, ...), the form the build embeds. The pictures are
// checked as the card checks them when it starts, so that a card that would
// refuse to open is never built:
//   - a missing border, or a file that cannot be decoded: error;
//   - no page at all, or a first page wider than half the border or taller than
//     it: error;
//   - a border larger than 1280 x 1024: warning (the card then runs only in a
//     window; switching to fullscreen refuses it);
//   - fewer than five pages: fine, the book leaves the missing ones out.
// Exit status: 0 done, 1 a picture is refused, 2 wrong arguments.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/image_loader.h"
#include "tools/common/png_writer.h"

namespace {

const char* const kExtensions[] = {"png", "jpg", "jpeg", "tif", "tiff", "bmp"};
const char* const kRoles[] = {"border", "page1", "page2", "page3", "page4", "page5"};

// The files in dir named role.<one of the picture extensions>, any case.
std::vector<std::string> FindPictures(const std::string& dir, const std::string& role) {
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return found;
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.compare(0, dot, role) != 0 || dot != role.size()) continue;
        std::string ext = name.substr(dot + 1);
        for (const char* known : kExtensions) {
            if (strcasecmp(ext.c_str(), known) == 0) {
                found.push_back(dir + "/" + name);
                break;
            }
        }
    }
    closedir(d);
    return found;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Picture {
    std::string source;  // empty when the folder has none
    RgbImage* image = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cardpictures SOURCE_DIR OUT_DIR\n"
                             "  SOURCE_DIR holds border.* and page1.* ... page5.* (PNG, JPEG, TIFF or BMP)\n");
        return 2;
    }
    const std::string source = argv[1];
    const std::string out = argv[2];
    if (!IsDirectory(source)) {
        std::fprintf(stderr, "cardpictures: %s is not a folder\n", source.c_str());
        return 1;
    }
    if (!IsDirectory(out)) {
        std::fprintf(stderr, "cardpictures: %s is not a folder\n", out.c_str());
        return 1;
    }

    Picture pictures[6];
    int status = 0;
    for (int i = 0; i < 6; ++i) {
        std::vector<std::string> files = FindPictures(source, kRoles[i]);
        if (files.size() > 1) {
            std::fprintf(stderr, "cardpictures: %s has %zu pictures named %s (%s, %s, ...): keep only one\n",
                         source.c_str(), files.size(), kRoles[i], files[0].c_str(), files[1].c_str());
            status = 1;
            continue;
        }
        if (files.empty()) continue;
        pictures[i].source = files[0];
        pictures[i].image = LoadImageRgb(files[0].c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 0, nullptr);
        if (pictures[i].image == nullptr) {
            std::fprintf(stderr,
                         "cardpictures: cannot read %s: it is not a PNG, JPEG, TIFF or BMP picture the card can "
                         "decode; save it again in one of those formats\n",
                         files[0].c_str());
            status = 1;
        }
    }

    const Picture& border = pictures[0];
    if (border.source.empty()) {
        std::fprintf(stderr, "cardpictures: %s has no border picture: add border.png (or .jpg, .tif, .bmp)\n",
                     source.c_str());
        status = 1;
    }
    int pageCount = 0;
    const Picture* firstPage = nullptr;
    for (int i = 1; i < 6; ++i) {
        if (pictures[i].source.empty()) continue;
        ++pageCount;
        if (firstPage == nullptr) firstPage = &pictures[i];
    }
    if (pageCount == 0) {
        std::fprintf(stderr, "cardpictures: %s has no pages: add page1.png ... page5.png (or .jpg, .tif, .bmp)\n",
                     source.c_str());
        status = 1;
    }

    if (border.image != nullptr) {
        const int w = border.image->width;
        const int h = border.image->height;
        if (w > 1280 || h > 1024) {
            std::fprintf(stderr,
                         "cardpictures: warning: %s is %d x %d, larger than 1280 x 1024: the card will run in a "
                         "window only (Alt+Enter refuses fullscreen). Make it at most 1280 x 1024 for fullscreen.\n",
                         border.source.c_str(), w, h);
        }
        if (firstPage != nullptr && firstPage->image != nullptr) {
            const int pw = firstPage->image->width;
            const int ph = firstPage->image->height;
            if (pw > w / 2 || ph > h) {
                std::fprintf(stderr,
                             "cardpictures: %s is %d x %d, but the first page must fit half the border: at most "
                             "%d wide and %d high for the %d x %d border %s. Make the page smaller or the border "
                             "larger.\n",
                             firstPage->source.c_str(), pw, ph, w / 2, h, w, h, border.source.c_str());
                status = 1;
            }
        }
    }

    if (status == 0) {
        for (int i = 0; i < 6; ++i) {
            const std::string target = out + "/" + kRoles[i] + ".png";
            if (pictures[i].image == nullptr) {
                unlink(target.c_str());  // a page left out must not come back from an earlier run
                continue;
            }
            std::string error;
            if (!WritePngRgb(target.c_str(), pictures[i].image->width, pictures[i].image->height,
                             pictures[i].image->pixels, PngRows::BottomFirst, &error)) {
                std::fprintf(stderr, "cardpictures: %s\n", error.c_str());
                status = 1;
                break;
            }
        }
        if (status == 0 && pageCount < 5) {
            std::printf("cardpictures: %d of 5 pages; the book leaves the missing ones out\n", pageCount);
        }
    }

    for (Picture& picture : pictures) FreeRgbImage(picture.image);
    return status;
}
