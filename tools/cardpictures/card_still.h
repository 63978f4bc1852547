// card_still.h - the card's book at rest, spread by spread: what a web page
// of the card shows where no script runs (a mail preview, a phone's file
// viewer), what it shows from its first paint until the card's first frame
// (the opening spread), and what it prints before the card has drawn.
// cardpictures --book (for the build's page and make-card --web) and the
// maker page lay it out with this one function, from the same card pictures,
// so that the page is the same bytes on every machine and in the browser.
//
// The layout follows the book's own rules (resources/card_pictures.h), as the
// card lays the scene out in a window, not tilted: the scene is the border's
// size and the border fills it; the pages the book has (a page that cannot be
// decoded is left out, as the book leaves it out) make spreads of two, the
// first of a spread on the left at (LeftPageX, PageY), the second on the
// right at (half the scene, PageY), both from the first page's size, each
// page at its own size; a last spread with one page shows the border on its
// right. Places are in the scene's pixels from its top left corner (the
// book's PageY counts from the bottom); a page that reaches out of the scene
// is cut off there, as the view cuts it off.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A picture's file as the card carries it: PNG bytes (null or 0 bytes: none).
struct StillPicture {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

// A picture of a spread: which (0 the border, 1 + i the page given as
// pages[i]) and where its top left corner lies in the scene.
struct StillPlace {
    int picture = 0;
    int x = 0, y = 0;
};

// The book at rest: the scene's size and its spreads in reading order, each
// the border first and then its left page and, when it has one, its right
// page.
struct CardStill {
    int width = 0, height = 0;
    std::vector<std::vector<StillPlace>> spreads;
};

// Lays out the book whose border and pages (in reading order; pages[i] with
// no bytes is a page the card does not have) are given. False after *problem
// says why: the border cannot be decoded, no page can, the first page does
// not fit its half of the spread (the card itself refuses all three).
bool LayOutCardStill(const StillPicture& border, const StillPicture* pages, int pageCount, CardStill* still,
                     std::string* problem);

// The layout as text, the form the card's page is written from
// (platform/web/page_file.py reads it): a first line "WIDTH HEIGHT", then a
// line a spread, each of its pictures "ID X Y" with ids[picture] the
// picture's resource identifier, all numbers decimal, separated by one space,
// every line ended by a line feed.
std::string CardStillText(const CardStill& still, const int* ids);
