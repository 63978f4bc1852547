// card_still_node.cpp - the card's book at rest (card_still.h) as the web
// build lays it out, run under node: card_still_node BOOK.txt CARD_DIR reads
// CARD_DIR's pictures as cardpictures --book does (border.png, page1.png ...;
// a page that is not there is one the card does not have) and writes the
// layout, so that still_same_bytes.py can hold it against the Linux
// cardpictures' layout of the same folder.
#include <cstdio>
#include <string>
#include <vector>

#include "resources/card_pictures.h"
#include "tools/cardpictures/card_still.h"

namespace {

// The file's bytes; false when it cannot be opened (it is not there).
bool ReadFile(const std::string& path, std::vector<unsigned char>* bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    const bool read = std::ferror(f) == 0;
    std::fclose(f);
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: card_still_node BOOK.txt CARD_DIR\n");
        return 2;
    }
    constexpr int kRoles = sizeof kCardPictures / sizeof kCardPictures[0];
    std::vector<unsigned char> files[kRoles];
    StillPicture pictures[kRoles];
    for (int role = 0; role < kRoles; ++role) {
        if (ReadFile(std::string(argv[2]) + "/" + kCardPictures[role].file, &files[role])) {
            pictures[role] = StillPicture{files[role].data(), files[role].size()};
        }
    }
    CardStill book;
    std::string problem;
    if (!LayOutCardStill(pictures[0], pictures + 1, kRoles - 1, &book, &problem)) {
        std::fprintf(stderr, "card_still_node: %s\n", problem.c_str());
        return 1;
    }
    int ids[kRoles];
    for (int role = 0; role < kRoles; ++role) ids[role] = kCardPictures[role].id;
    const std::string text = CardStillText(book, ids);
    std::FILE* out = std::fopen(argv[1], "wb");
    const bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out != nullptr && std::fclose(out) != 0) return 1;
    return written ? 0 : 1;
}
