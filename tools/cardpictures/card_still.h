// card_still.h - the still of a card's opening spread: the small JPEG that a
// web page of the card shows where no script runs (a mail preview, a phone's
// file viewer) and prints before the card has drawn. cardpictures --still
// (for the build's page and make-card --web) and the maker page make it with
// this one function, from the same card pictures, so that it is the same
// bytes on every machine and in the browser.
//
// What it shows: the book as the card opens in a window, at rest, not tilted:
// the border filling the scene (the scene is the border's size), the first
// page the card shows on the left and the second on the right, laid out by
// the book's own rules (resources/card_pictures.h: LeftPageX, PageY, the
// spine at half the scene). A page that cannot be decoded is left out, as the
// book leaves it out; with one page the right half shows the border, as the
// book does.
// Then, as one picture: brought to kStillWidth x kStillHeight by the tools'
// resampler (tools/common/resample.h) and encoded as a baseline JPEG with
// libjpeg-turbo: quality kStillQuality, the accurate integer DCT (the same
// results with and without SIMD, natively and in WebAssembly), optimised
// Huffman tables, a JFIF header and nothing else (no comment, no time).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr int kStillWidth = 480;
constexpr int kStillHeight = 360;
constexpr int kStillQuality = 80;

// A picture's file as the card carries it: PNG bytes (null or 0 bytes: none).
struct StillPicture {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

// The still of a card whose border and pages (in reading order; pages[i]
// with no bytes is a page the card does not have) are given, as JPEG bytes in
// *jpeg. False after *problem says why: the border cannot be decoded, no page
// can, the first page does not fit its half of the spread (the card itself
// refuses all three), or memory runs out.
bool MakeCardStill(const StillPicture& border, const StillPicture* pages, int pageCount,
                   std::vector<unsigned char>* jpeg, std::string* problem);
