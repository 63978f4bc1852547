// card_conversion.h - someone's pictures turned into the pictures a card
// carries, one picture at a time: the same steps for cardpictures (a folder of
// files) and for the maker page (files chosen in a browser), so that the two
// make the same card from the same pictures.
//
// A picture is read with the card's own decoders (image/: PNG, JPEG, TIFF,
// BMP) or, for the formats phones and browsers make, with those formats' own
// libraries (photo_formats.h: WebP, GIF, HEIC and AVIF where the build has a
// decoder, and a PNG with transparency, which is laid on white).
// A photo is turned upright first, as its EXIF Orientation tag (JPEG) or its
// orientation tag (TIFF) or a WebP's EXIF says, so every rule below and every size in the
// messages is that of the picture as it is meant to be seen. Then, for the
// card's 640 x 480 window:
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
//     proportions kept, until it fits, and a line says so (and, for one that
//     then is a thin strip or a narrow column, what fills a page instead);
//   - a page that covers less than a third of its room each way gets a line
//     that says it is small there.
// Every line says what the card will look like in words a sender knows
// ("at 16% of its size", "enlarged 480 times"), with sizes and names.
// Shrinking averages the area each new pixel covers; enlarging interpolates.
// The results are 8-bit RGB PNG, the form the build embeds.
//
// Every message names the picture as the caller shows it (a path, a file
// name) and is written as a person reads it; none ends with a full stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/card_pictures.h"
#include "tools/cardpictures/orientation.h"

constexpr int kCardRoles = 1 + kPageResourceCount;  // the border, page1 ... page5
constexpr int kCardWidth = kCardWindowWidth;
constexpr int kCardHeight = kCardWindowHeight;
extern const char kCardFormats[];  // "JPEG, PNG, WebP, GIF, TIFF or BMP": what every build reads

// A picture as the card will carry it: bottom row first, 3 bytes a pixel.
struct CardImage {
    bool present = false;
    std::string file;  // the picture's name in messages
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// Decodes a picture file's bytes and turns it upright. *note: the line for
// what reading it did (its transparency shown white, an animation's first
// frame taken), empty when nothing. False after *problem says why (an empty
// file, not a picture, a format this build cannot read and what to do about
// it, a damaged file, too many pixels, no memory); `shown` names the file.
bool DecodePicture(const std::string& shown, const unsigned char* bytes, std::size_t size, Picture* picture,
                   std::string* note, std::string* problem);

// A picture someone else decoded (the maker page: a browser's own decoder,
// for a HEIC or AVIF photo), RGBA, top row first, with no gap between rows:
// laid on white as DecodePicture does, with the same note and problems.
bool DecodeRgba(const std::string& shown, const unsigned char* rgba, std::uint32_t width, std::uint32_t height,
                Picture* picture, std::string* note, std::string* problem);

// A length times the scale, rounded, at least 1 pixel.
int ScaledLength(std::uint32_t length, double scale);

// Scales a decoded picture to width x height into *pic (whose file names it in
// the problem when memory runs out).
bool ScalePicture(const Picture& image, int width, int height, CardImage* pic, std::string* problem);

// The border, brought to exactly the card's size; *scale is the factor every
// page is then scaled by. border->file names it.
bool MakeBorder(const Picture& image, CardImage* border, double* scale, std::string* problem);

// The line that says how a border of width x height was brought to the card's
// size; empty when it has the card's size already.
std::string BorderNote(const std::string& file, int width, int height, double scale);

// The size a page of width x height (upright) has on the card: `index` is its
// place in the book (0 the first page, then even on the left, odd on the
// right), scale the border's, firstWidth x firstHeight the first page's size
// on the card (for a later page). *note says so when it had to be made smaller.
struct PageSize {
    int width = 0, height = 0;
};
PageSize FitPage(const std::string& file, std::uint32_t width, std::uint32_t height, int index, double scale,
                 int firstWidth, int firstHeight, std::string* note);

// The line for a card with fewer pages than the book holds; empty for a full book.
std::string MissingPagesNote(int pageCount);

// A card picture as PNG bytes (8-bit RGB, top row first). False with *problem
// when libpng cannot make it.
bool EncodeCardPicture(const CardImage& pic, std::vector<unsigned char>* png, std::string* problem);
