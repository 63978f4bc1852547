// card_pictures.h - the card's pictures: which file is which resource.
//
// The identifiers and file names are written once, in card_pictures.cmake; the
// build embeds each file under its number and generates the list below from
// the same place (resources/card_picture_table.h in the build folder).
#pragma once

#include "resources/card_picture_table.h"

// The resource type of every picture of the book.
constexpr const char* kPictureType = CARD_PICTURE_TYPE;

struct CardPicture {
    int id;
    const char* file;  // in the pictures folder
};

// The border first, then the pages in reading order.
constexpr CardPicture kCardPictures[] = {CARD_PICTURE_ENTRIES};

static_assert(sizeof(kCardPictures) / sizeof(kCardPictures[0]) == 6, "a border and five pages");

constexpr int kBorderResource = kCardPictures[0].id;
constexpr int kPageResources[] = {kCardPictures[1].id, kCardPictures[2].id, kCardPictures[3].id,
                                  kCardPictures[4].id, kCardPictures[5].id};
constexpr int kPageResourceCount = sizeof(kPageResources) / sizeof(kPageResources[0]);

// What the book holds the pictures to. The card checks them when it loads its
// pictures; the card maker (tools/cardpictures) checks and fits someone's
// pictures by the same rules, so that a card it builds always opens.

// The window the card opens: the scene a 640 x 480 border makes fills it
// exactly, in a window and in the first fullscreen size.
constexpr int kCardWindowWidth = 640;
constexpr int kCardWindowHeight = 480;

// The largest border fullscreen takes: the biggest of the standard scene sizes.
constexpr int kMaxFullscreenBorderWidth = 1280;
constexpr int kMaxFullscreenBorderHeight = 1024;
constexpr bool BorderFitsFullscreen(int width, int height) {
    return width <= kMaxFullscreenBorderWidth && height <= kMaxFullscreenBorderHeight;
}

// The spread meets at the scene's middle: the first page may be at most half
// the scene wide and at most the scene high (equal sizes pass), and it sets
// where every page lies.
constexpr bool PageFitsHalfSpread(int pageWidth, int pageHeight, int sceneWidth, int sceneHeight) {
    return pageWidth <= sceneWidth / 2 && pageHeight <= sceneHeight;
}
constexpr int LeftPageX(int sceneWidth, int firstPageWidth) { return sceneWidth / 2 - firstPageWidth; }
constexpr int PageY(int sceneHeight, int firstPageHeight) { return (sceneHeight - firstPageHeight) / 2; }

// Every page is drawn at its own size from the first page's corners: a left
// page at (LeftPageX, PageY), a right page at (sceneWidth / 2, PageY). The room a
// later page has on its side of the spread, so that it neither crosses the spine
// nor leaves the scene: a left page no wider than the first page, a right page
// no wider than half the scene, both no higher than the scene above PageY.
constexpr int PageRoomWidth(bool leftSide, int sceneWidth, int firstPageWidth) {
    return leftSide ? firstPageWidth : sceneWidth / 2;
}
constexpr int PageRoomHeight(int sceneHeight, int firstPageHeight) {
    return sceneHeight - PageY(sceneHeight, firstPageHeight);
}

static_assert(BorderFitsFullscreen(kCardWindowWidth, kCardWindowHeight),
              "a border of the window's size must be shown in fullscreen too");
