// maker_program.cpp - the maker page's program: cardpictures' conversion
// (tools/cardpictures/card_conversion.h) and name rules, called one picture at
// a time from the page's script (maker.js). The page keeps the files; the
// program sees one file's bytes at a time, decodes it, makes the card's picture
// of it and its thumbnail, and frees the full-size picture before it returns,
// so that no more than one full-size picture is ever held.
//
// Every answer stays in the program until the next call and is read with the
// getters below; texts are UTF-8.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_loader.h"
#include "resources/card_pictures.h"
#include "tools/cardpictures/card_conversion.h"
#include "tools/cardpictures/card_names.h"
#include "tools/cardpictures/card_still.h"
#include "tools/cardpictures/photo_formats.h"
#include "image/picture_format.h"
#include "tools/common/resample.h"

namespace {

// The thumbnail a place on the page shows: the picture upright, at most this
// many pixels each way.
constexpr int kThumbnailSide = 160;

struct Answer {
    std::string problem;  // why the picture is refused; empty when it is not
    std::string note;     // what was done to it on the card
    std::string pictureNote;  // what reading it did (transparency shown white, an animation's first frame)
    bool browserFormat = false;  // refused as a format only a browser's own decoder may read (HEIC, AVIF)
    int width = 0, height = 0;          // the picture upright, full size
    int cardWidth = 0, cardHeight = 0;  // its size on the card (0: not made)
    double scale = 0;                   // the border's: what every page is scaled by
    std::vector<unsigned char> card;    // its PNG on the card
    std::vector<unsigned char> thumbnail;
    std::string text;  // the last text asked for (the chosen files' lines, the missing pages' note)
} answer;

// The names of files chosen together, the places that hold a picture already,
// and the places the names give (maker_chosen_*).
std::vector<std::string> chosenNames;
std::vector<bool> chosenFilled;
ChosenPlaces chosen;

// The last book laid out (maker_book), as text, and why it could not be.
std::string bookText;
std::string bookProblem;

// The thumbnail, from the picture as the card shows it (or, before there is a
// border, from the picture itself): bottom row first, 3 bytes a pixel.
void MakeThumbnail(const unsigned char* pixels, int width, int height, const std::string& file) {
    std::uint32_t tw = 0, th = 0, ox = 0, oy = 0;
    FitRect(kThumbnailSide, kThumbnailSide, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
            &tw, &th, &ox, &oy);
    CardImage thumb;
    thumb.file = file;
    thumb.width = std::max<int>(1, tw);
    thumb.height = std::max<int>(1, th);
    thumb.pixels.assign(static_cast<std::size_t>(thumb.width) * thumb.height * 3, 0);
    std::string ignored;
    if (ResampleRgb(pixels, width, height, thumb.pixels.data(), thumb.width, thumb.height)) {
        EncodeCardPicture(thumb, &answer.thumbnail, &ignored);
    }
}

// The card's picture of a decoded picture and its thumbnail (see maker_convert).
int MakeCardPicture(const char* file, Picture* image, int index, double scale, int firstWidth, int firstHeight) {
    answer.width = static_cast<int>(image->width);
    answer.height = static_cast<int>(image->height);
    CardImage pic;
    pic.file = file;
    if (index < 0) {
        if (!MakeBorder(*image, &pic, &answer.scale, &answer.problem)) return 0;
        answer.note = BorderNote(file, answer.width, answer.height, answer.scale);
    } else if (scale > 0) {
        const PageSize fit = FitPage(file, image->width, image->height, index, scale, firstWidth, firstHeight,
                                     &answer.note);
        if (!ScalePicture(*image, fit.width, fit.height, &pic, &answer.problem)) return 0;
    } else {
        MakeThumbnail(image->pixels.get(), answer.width, answer.height, file);
        return 1;
    }
    image->pixels.reset();  // the full-size picture goes before the PNGs are made
    MakeThumbnail(pic.pixels.data(), pic.width, pic.height, file);
    if (!EncodeCardPicture(pic, &answer.card, &answer.problem)) return 0;
    answer.cardWidth = pic.width;
    answer.cardHeight = pic.height;
    return 1;
}

}  // namespace

extern "C" {

// Converts one chosen file. index -1: the border; otherwise a page at that
// place in the book (0 the first page), made for a border's scale and the
// first page's size on the card; scale 0: the page's size on the card is not
// known yet (no border), so only its thumbnail and size are made. Returns 1
// when the picture is usable, 0 when it is refused (maker_problem says why;
// maker_browser_format whether the browser's own decoder may read it, for
// maker_convert_rgba). maker_picture_note: the line for what reading it did
// (its transparency shown white, an animation's first frame), shown beside
// the picture with maker_note.
EMSCRIPTEN_KEEPALIVE int maker_convert(const char* file, const unsigned char* bytes, std::size_t size, int index,
                                       double scale, int firstWidth, int firstHeight) {
    answer = Answer();
    Picture image;
    if (!DecodePicture(file, bytes, size, &image, &answer.pictureNote, &answer.problem)) {
        const PictureFormat format = PictureFormatOfContent(bytes, size);
        answer.browserFormat = format.name != nullptr && IsPhotoFormat(format.name) && !PhotoDecoderBuilt(format.name);
        return 0;
    }
    return MakeCardPicture(file, &image, index, scale, firstWidth, firstHeight);
}

// As maker_convert, for a picture the browser decoded (a HEIC or AVIF photo,
// which this program has no decoder for): width x height RGBA pixels, top
// row first, upright, as the browser shows them. Its transparency is laid on
// white (maker_picture_note says so), as for the files decoded here.
EMSCRIPTEN_KEEPALIVE int maker_convert_rgba(const char* file, const unsigned char* rgba, int width, int height,
                                            int index, double scale, int firstWidth, int firstHeight) {
    answer = Answer();
    Picture image;
    if (width < 0 || height < 0 ||
        !DecodeRgba(file, rgba, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), &image,
                    &answer.pictureNote, &answer.problem)) {
        return 0;
    }
    return MakeCardPicture(file, &image, index, scale, firstWidth, firstHeight);
}

// The size a page of width x height (upright) has on the card, and its note,
// without decoding it again: the page then needs converting only when that
// size is not the one it was made at.
EMSCRIPTEN_KEEPALIVE void maker_fit_page(const char* file, int width, int height, int index, double scale,
                                         int firstWidth, int firstHeight) {
    answer = Answer();
    const PageSize fit = FitPage(file, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), index,
                                 scale, firstWidth, firstHeight, &answer.note);
    answer.cardWidth = fit.width;
    answer.cardHeight = fit.height;
}

EMSCRIPTEN_KEEPALIVE const char* maker_problem() { return answer.problem.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* maker_note() { return answer.note.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* maker_picture_note() { return answer.pictureNote.c_str(); }
EMSCRIPTEN_KEEPALIVE int maker_browser_format() { return answer.browserFormat ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int maker_width() { return answer.width; }
EMSCRIPTEN_KEEPALIVE int maker_height() { return answer.height; }
EMSCRIPTEN_KEEPALIVE int maker_card_width() { return answer.cardWidth; }
EMSCRIPTEN_KEEPALIVE int maker_card_height() { return answer.cardHeight; }
EMSCRIPTEN_KEEPALIVE double maker_scale() { return answer.scale; }
EMSCRIPTEN_KEEPALIVE const unsigned char* maker_card_png() { return answer.card.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t maker_card_png_size() { return answer.card.size(); }
EMSCRIPTEN_KEEPALIVE const unsigned char* maker_thumbnail_png() { return answer.thumbnail.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t maker_thumbnail_png_size() { return answer.thumbnail.size(); }

// Files chosen together (several at once, or dropped), by make-card's name
// rules (card_names.h): maker_chosen_clear, maker_chosen_filled for each place
// that holds a picture already (0 the border, 1 ... 5 a page), maker_chosen_add
// for each file's name, then maker_chosen_place, which answers the lines about
// the names that take no place and the empty pages the others took (joined
// with line breaks; a name's own line break is shown as \n), and
// maker_chosen_role(i) the place of the i-th name added: 0 the border, 1 ... 5
// a page, -1 none.
EMSCRIPTEN_KEEPALIVE void maker_chosen_clear() {
    chosenNames.clear();
    chosenFilled.assign(kCardRoles, false);
    chosen = ChosenPlaces();
}
EMSCRIPTEN_KEEPALIVE void maker_chosen_filled(int role) {
    if (role >= 0 && static_cast<std::size_t>(role) < chosenFilled.size()) chosenFilled[role] = true;
}
EMSCRIPTEN_KEEPALIVE void maker_chosen_add(const char* name) { chosenNames.emplace_back(name); }
EMSCRIPTEN_KEEPALIVE const char* maker_chosen_place() {
    chosen = PlaceChosenFiles(chosenNames, chosenFilled);
    answer.text.clear();
    for (const std::string& line : chosen.lines) answer.text += (answer.text.empty() ? "" : "\n") + line;
    return answer.text.c_str();
}
EMSCRIPTEN_KEEPALIVE int maker_chosen_role(int i) {
    return i >= 0 && static_cast<std::size_t>(i) < chosen.roles.size() ? chosen.roles[i] : -1;
}

EMSCRIPTEN_KEEPALIVE const char* maker_missing_pages(int pageCount) {
    answer.text = MissingPagesNote(pageCount);
    return answer.text.c_str();
}

// The identifier of the card's picture in a place (0 the border, 1 ... 5 the
// pages) under which the card page carries it.
EMSCRIPTEN_KEEPALIVE int maker_resource_id(int role) {
    return role >= 0 && role < kCardRoles ? kCardPictures[role].id : 0;
}

// The card's book at rest (card_still.h), from the PNGs the card carries: its
// border and its five pages in reading order (a page whose size is 0: none).
// Returns 1 when it is laid out (maker_book_text, the layout as cardpictures
// --book writes it), 0 when not (maker_book_problem says why).
EMSCRIPTEN_KEEPALIVE int maker_book(const unsigned char* border, std::size_t borderSize, const unsigned char* page1,
                                    std::size_t size1, const unsigned char* page2, std::size_t size2,
                                    const unsigned char* page3, std::size_t size3, const unsigned char* page4,
                                    std::size_t size4, const unsigned char* page5, std::size_t size5) {
    const StillPicture pages[] = {{page1, size1}, {page2, size2}, {page3, size3}, {page4, size4}, {page5, size5}};
    static_assert(sizeof pages / sizeof pages[0] == kCardRoles - 1, "a place for every page");
    bookText.clear();
    bookProblem.clear();
    CardStill book;
    if (!LayOutCardStill(StillPicture{border, borderSize}, pages, kCardRoles - 1, &book, &bookProblem)) return 0;
    int ids[kCardRoles];
    for (int role = 0; role < kCardRoles; ++role) ids[role] = kCardPictures[role].id;
    bookText = CardStillText(book, ids);
    return 1;
}
EMSCRIPTEN_KEEPALIVE const char* maker_book_text() { return bookText.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* maker_book_problem() { return bookProblem.c_str(); }

// The size of the program's memory now, in bytes (it only grows).
EMSCRIPTEN_KEEPALIVE double maker_memory_bytes() {
    return static_cast<double>(__builtin_wasm_memory_size(0)) * 65536.0;
}

}  // extern "C"
