// card_pictures.h - the pictures a card carries and the rules the book holds
// them to. The card (book loading), the build (embed_pictures) and the card
// maker (cardpictures) all read these facts from here, so a picture the maker
// accepts is one the card will show.
//
// Pictures: one border and up to five pages, each embedded under a numeric
// identifier and the type name "PNG" (8-bit RGB PNG). In a pictures folder of
// the build each is the file <role>.png: border.png, page1.png ... page5.png.
#pragma once

// The type name every picture is embedded under; it also tells the image
// loader to decode the bytes as PNG.
constexpr char kCardPictureType[] = "PNG";

struct CardPictureRole {
    const char* name;  // file name in the build's pictures folder, without ".png"
    int resourceId;
};

// The border first, then the pages in reading order.
constexpr int kBorderResource = 112;
constexpr int kPageResourceCount = 5;
constexpr int kPageResources[kPageResourceCount] = {113, 114, 115, 110, 111};
constexpr CardPictureRole kCardPictureRoles[1 + kPageResourceCount] = {
    {"border", kBorderResource}, {"page1", 113}, {"page2", 114}, {"page3", 115}, {"page4", 110}, {"page5", 111},
};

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
