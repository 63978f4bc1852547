// card_still.cpp - the card's book at rest, spread by spread (card_still.h).
#include "tools/cardpictures/card_still.h"

#include <utility>

#include "image/image_kit.h"
#include "resources/card_pictures.h"

namespace {

// Decodes a card picture as the card does: its bytes as PNG, through the kit.
// Only its size is kept.
bool DecodeCardPicture(const StillPicture& picture, int* width, int* height) {
    if (picture.bytes == nullptr || picture.size == 0) return false;
    KitImage image;
    if (!image.LoadMemory(picture.bytes, picture.size, KIT_FORMAT_PNG)) return false;
    *width = static_cast<int>(image.GetWidth());
    *height = static_cast<int>(image.GetHeight());
    return true;
}

}  // namespace

bool LayOutCardStill(const StillPicture& border, const StillPicture* pages, int pageCount, CardStill* still,
                     std::string* problem) {
    still->width = still->height = 0;
    still->spreads.clear();
    int sceneWidth = 0, sceneHeight = 0;
    if (!DecodeCardPicture(border, &sceneWidth, &sceneHeight)) {
        *problem = "the card's border cannot be decoded";
        return false;
    }
    // The pages the book has: a page that cannot be decoded is not among them.
    struct Page {
        int picture, width, height;
    };
    std::vector<Page> book;
    for (int i = 0; i < pageCount; ++i) {
        Page page{1 + i, 0, 0};
        if (DecodeCardPicture(pages[i], &page.width, &page.height)) book.push_back(page);
    }
    if (book.empty()) {
        *problem = "the card has no page that can be decoded";
        return false;
    }
    const Page& first = book[0];
    if (!PageFitsHalfSpread(first.width, first.height, sceneWidth, sceneHeight)) {
        *problem = "the card's first page (" + std::to_string(first.width) + " x " + std::to_string(first.height) +
                   ") is wider than half its border or higher than the border";
        return false;
    }
    // Every page's lower edge lies at PageY from the scene's bottom.
    const int bottom = sceneHeight - PageY(sceneHeight, first.height);
    const int leftX = LeftPageX(sceneWidth, first.width);
    const int rightX = sceneWidth / 2;
    for (std::size_t i = 0; i < book.size(); i += 2) {
        std::vector<StillPlace> spread{{0, 0, 0}, {book[i].picture, leftX, bottom - book[i].height}};
        if (i + 1 < book.size()) spread.push_back({book[i + 1].picture, rightX, bottom - book[i + 1].height});
        still->spreads.push_back(std::move(spread));
    }
    still->width = sceneWidth;
    still->height = sceneHeight;
    return true;
}

std::string CardStillText(const CardStill& still, const int* ids) {
    std::string text = std::to_string(still.width) + " " + std::to_string(still.height) + "\n";
    for (const auto& spread : still.spreads) {
        for (std::size_t i = 0; i < spread.size(); ++i) {
            const StillPlace& place = spread[i];
            text += (i > 0 ? " " : "") + std::to_string(ids[place.picture]) + " " + std::to_string(place.x) + " " +
                    std::to_string(place.y);
        }
        text += "\n";
    }
    return text;
}
