// card_conversion.cpp - a person's pictures made the card's (card_conversion.h).
#include "tools/cardpictures/card_conversion.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/image_kit.h"
#include "image/image_loader.h"
#include "image/picture_format.h"
#include "image/pixel_store.h"
#include "tools/cardpictures/photo_formats.h"
#include "tools/common/resample.h"

// Turns the bytes of a picture file, or ready RGBA pixels, into upright RGB pictures and fits them
// to the card, with a sentence for the user wherever something was changed or went wrong.
// DecodePicture and DecodeRgba give a Picture; MakeBorder scales one to the whole card and hands
// out the scale it used, which BorderNote and FitPage take to describe the border and to size the
// pages. ScalePicture makes the pixels at a given size and EncodeCardPicture packs them as a PNG.
// Functions that can fail return false with the reason in problem; notes are for pictures that
// were accepted. Card pixels are kept bottom row first.
const char kCardFormats[] = "JPEG, PNG, WebP, GIF, TIFF or BMP";

namespace {

// A count with its thousands set apart: 67,108,864.
std::string Grouped(std::uint64_t count) {
    std::string digits = std::to_string(count);
    // Works from the right, so that a comma put in does not shift the places still to come:
    // 67108864 has 8 digits, at is 5 and then 2, giving 67108,864 and then 67,108,864.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// The form in which sizes appear in the notes.
std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// The average colour of count pixels step bytes apart.
void AverageColour(const unsigned char* first, int count, std::size_t step, unsigned char rgb[3]) {
    for (int c = 0; c < 3; ++c) {
        // Summed in 64 bits, and step decides the direction: 3 walks along a row, the bytes of a
        // row walk up a column. count must be above 0, as it is the divisor below.
        std::uint64_t sum = 0;
        for (int i = 0; i < count; ++i) sum += first[i * step + c];
        // Half of count is added to round to the nearest: three pixels that sum to 500 give (500 +
        // 1) / 3 = 167, where plain division gives 166.
        rgb[c] = static_cast<unsigned char>((sum + count / 2) / count);
    }
}


}  // namespace

namespace {

// "a PNG", "an AVIF": the article a format's name takes as it is said.
std::string WithArticle(const std::string& name) {
    // An empty name must not reach strchr as '\0': strchr would find it at the end of the vowels
    // and choose "an".
    const char first = name.empty() ? 'x' : name[0];
    return (std::strchr("AEIOU", first) != nullptr ? "an " : "a ") + name;
}

// What to do with a picture of a format the card cannot read here.
std::string FormatAdvice(const std::string& shown, const std::string& format) {
    // The names are compared letter for letter with those the format detection gives; one that
    // matches none of the cases gets the general advice at the end.
    if (format == "HEIC" || format == "HEIF") {
        return shown + " is " + WithArticle(format) +
               " photo (as iPhones and many Android phones take them), which cannot be opened here: choose the "
               "photo as a JPEG instead (on an iPhone, Settings > Camera > Formats > Most Compatible takes new "
               "photos as JPEG; a photo already taken comes as a JPEG when you share it by Mail or copy it to a "
               "computer with Settings > Photos > Transfer to Mac or PC > Automatic)";
    }
    if (format == "PDF") {
        return shown + " is a PDF document, not a picture: save the page you want as a picture (JPEG or PNG) "
                       "and choose that";
    }
    if (format == "Photoshop" || format == "GIMP XCF") {
        return shown + " is " + WithArticle(format) +
               " file, which the card cannot read: in the program it was made with, export it as JPEG or PNG "
               "(File > Export, or Save As) and choose that";
    }
    return shown + " is " + WithArticle(format) +
           " picture, which cannot be opened here: save it again as JPEG or PNG (in a photo app or a browser: "
           "Export, Save As or Share) and choose that";
}

// The line for what reading a picture did to it (its transparency, the
// first frame of an animation); empty when it did nothing to say.
std::string DecodeNote(const std::string& shown, bool animation, bool transparent) {
    // The case with both flags comes first; after it, either of the single tests would mention
    // just half of what was done.
    const std::string white = "as photo viewers and printers show them";
    if (animation && transparent) {
        return shown + " is an animation: the card shows its first picture, standing still, and its transparent "
                       "parts white, " + white;
    }
    if (animation) return shown + " is an animation: the card shows its first picture, standing still";
    if (transparent) return shown + " has transparent parts: the card shows them white, " + white;
    return std::string();
}

// Both sides are 64-bit, so the product holds for sizes a file merely claims: 70000 x 70000 is
// 4,900,000,000, more than 32 bits can count.
std::string TooLarge(const std::string& shown, std::uint64_t width, std::uint64_t height) {
    return shown + " is " + std::to_string(width) + " x " + std::to_string(height) + ", " + Grouped(width * height) +
           " pixels: the card takes at most " + Grouped(KitPixelLimit()) +
           " in a picture; save it smaller (half its width and height is plenty: the card is " +
           std::to_string(kCardWidth) + " x " + std::to_string(kCardHeight) + ")";
}

// format is put into the sentence as a name; DecodeRgba, which knows no format, passes "picture".
std::string Damaged(const std::string& shown, const char* format) {
    return "cannot read " + shown + ": it is " + WithArticle(format) +
           " file, but it is damaged or of a kind the card cannot decode (perhaps it was cut short when it was "
           "copied): copy it again, or open it in a photo app and save it again as JPEG or PNG";
}

}  // namespace

bool DecodePicture(const std::string& shown, const unsigned char* bytes, std::size_t size, Picture* picture,
                   std::string* note, std::string* problem) {
    // Cleared first, so that a failure or a picture with nothing to tell leaves no note from an
    // earlier one.
    note->clear();
    if (size == 0) {
        *problem = shown + " is empty: it holds no picture (perhaps it was not copied whole); choose the picture "
                           "again";
        return false;
    }
    // The content decides, not the file's name: a photo with the wrong extension is still read as
    // what it is.
    const PictureFormat format = PictureFormatOfContent(bytes, size);
    if (format.name == nullptr) {
        *problem = shown + " is not a picture the card can use: choose a photo, or a picture saved as " +
                   kCardFormats;
        return false;
    }
    // What the card's loader does not read, or would show otherwise than a
    // photo viewer (a transparent PNG), is read with the format's own library.
    if (IsPhotoFormat(format.name) || (format.kitFormat == KIT_FORMAT_PNG && PngMayBeTransparent(bytes, size))) {
        PhotoDecode how;
        // Of the five results only kDecoded goes on below the switch; the others each set their
        // own message and return.
        switch (DecodePhoto(format.name, bytes, size, picture, &how)) {
            case PhotoResult::kDecoded:
                break;
            case PhotoResult::kTooLarge:
                *problem = TooLarge(shown, how.width, how.height);
                return false;
            case PhotoResult::kNoMemory:
                *problem = "not enough memory to read " + shown;
                return false;
            case PhotoResult::kNoDecoder:
                *problem = FormatAdvice(shown, format.name);
                return false;
            case PhotoResult::kDamaged:
                *problem = Damaged(shown, format.name);
                return false;
        }
        // Decoding leaves the pixels as they are stored, with the turn they need in
        // how.orientation.
        if (!TurnUpright(picture, how.orientation, -1)) {
            // Pixels that could not be turned are dropped, so that the caller is not left with a
            // picture lying on its side.
            picture->pixels.reset();
            *problem = "not enough memory to turn " + shown + " upright";
            return false;
        }
        *note = DecodeNote(shown, how.firstFrame, how.transparent);
        return true;
    }
    // The format was recognised, but neither route has a reader for it, so the user is told how to
    // save the picture differently.
    if (format.kitFormat < 0) {
        *problem = FormatAdvice(shown, format.name);
        return false;
    }
    KitImage image;
    if (!image.LoadMemory(bytes, size, format.kitFormat)) {
        // Filled in by image.TooLarge, which runs first as the condition below; the message then
        // uses them. When it returns false, the failure is reported as damage.
        std::uint64_t width = 0, height = 0;
        *problem = image.TooLarge(&width, &height) ? TooLarge(shown, width, height) : Damaged(shown, format.name);
        return false;
    }
    // Taken from the file's bytes, since the loaded image is asked for no more than its size and
    // pixels.
    const int orientation = StoredOrientation(bytes, size, format.kitFormat);
    picture->width = image.GetWidth();
    picture->height = image.GetHeight();
    // Release hands the pixels over, and picture owns them from here on.
    picture->pixels.reset(image.Release());
    if (!TurnUpright(picture, orientation, format.kitFormat)) {
        picture->pixels.reset();
        *problem = "not enough memory to turn " + shown + " upright";
        return false;
    }
    return true;
}

bool DecodeRgba(const std::string& shown, const unsigned char* rgba, std::uint32_t width, std::uint32_t height,
                Picture* picture, std::string* note, std::string* problem) {
    note->clear();
    // Refuses two different things: a side of 0, reported as damage, and a size over the pixel
    // limit, reported with its numbers.
    if (!KitSizeAcceptable(width, height)) {
        *problem = width == 0 || height == 0 ? Damaged(shown, "picture") : TooLarge(shown, width, height);
        return false;
    }
    bool transparent = false;
    // The rows are expected to follow each other without padding, four bytes a pixel.
    if (!FlattenRgba(rgba, width, height, static_cast<std::size_t>(width) * 4, picture, &transparent)) {
        *problem = "not enough memory to read " + shown;
        return false;
    }
    *note = DecodeNote(shown, false, transparent);
    return true;
}

// pic->file is not set here but is used in the message, so the caller fills it in first, as
// MakeBorder does. Existing pixels are replaced.
bool ScalePicture(const Picture& image, int width, int height, CardImage* pic, std::string* problem) {
    pic->width = width;
    pic->height = height;
    pic->pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    if (!ResampleRgb(image.pixels.get(), static_cast<int>(image.width), static_cast<int>(image.height),
                     pic->pixels.data(), width, height)) {
        *problem = "not enough memory to scale " + pic->file;
        return false;
    }
    return true;
}

int ScaledLength(std::uint32_t length, double scale) {
    // Rounds to the nearest, halves up: 5 at 0.5 is 2.5 and becomes 3. The result stays between 1
    // and 1000000: 1 at 0.2 would round to 0 and is made 1, and the upper bound is applied before
    // the cast, which is undefined for a double too large for an int.
    const double v = std::floor(length * scale + 0.5);
    return v < 1.0 ? 1 : (v > 1e6 ? 1000000 : static_cast<int>(v));
}

// Scaled with its proportions kept until it fills one direction, centred, and
// the bands beside it filled with the average colour of the edge next to them.
bool MakeBorder(const Picture& image, CardImage* border, double* scale, std::string* problem) {
    const std::uint32_t w = image.width, h = image.height;
    *scale = std::min(static_cast<double>(kCardWidth) / w, static_cast<double>(kCardHeight) / h);
    // The smaller of the two ratios was chosen, so one side reaches the card's edge and the other
    // stays within it. On a card of, say, 1024 x 768, a border of 3000 x 2000 has ratios 0.341 and
    // 0.384 and becomes 1024 x 683. The min holds both sides to the card, which the copying below
    // relies on.
    const int sw = std::min(kCardWidth, ScaledLength(w, *scale));
    const int sh = std::min(kCardHeight, ScaledLength(h, *scale));
    CardImage scaled;
    scaled.file = border->file;
    if (!ScalePicture(image, sw, sh, &scaled, problem)) return false;

    border->width = kCardWidth;
    border->height = kCardHeight;
    border->pixels.assign(static_cast<std::size_t>(kCardWidth) * kCardHeight * 3, 0);
    // An odd remainder goes to the right or the top: 768 - 683 = 85 leaves 42 rows below and 43
    // above.
    const int x0 = (kCardWidth - sw) / 2, y0 = (kCardHeight - sh) / 2;  // from the left, from the bottom
    auto at = [border](int x, int y) { return &border->pixels[(static_cast<std::size_t>(y) * kCardWidth + x) * 3]; };
    const std::size_t rowBytes = static_cast<std::size_t>(sw) * 3;
    // Fills columns xa to xb - 1 and rows ya to yb - 1, so neighbouring areas can share a limit
    // without overlapping.
    auto fill = [&](int xa, int xb, int ya, int yb, const unsigned char rgb[3]) {
        for (int y = ya; y < yb; ++y) {
            for (int x = xa; x < xb; ++x) std::memcpy(at(x, y), rgb, 3);
        }
    };
    unsigned char colour[3];
    // At most one of the two band steps runs, as one side fills the card; a border in the card's
    // proportions needs neither.
    if (sw < kCardWidth) {  // bands at the sides: the colours of the left and right columns
        AverageColour(&scaled.pixels[0], sh, rowBytes, colour);
        fill(0, x0, 0, kCardHeight, colour);
        // The last pixel of the first row; steps of rowBytes from there follow the right column.
        AverageColour(&scaled.pixels[rowBytes - 3], sh, rowBytes, colour);
        fill(x0 + sw, kCardWidth, 0, kCardHeight, colour);
    }
    if (sh < kCardHeight) {  // bands below and above: the colours of the bottom and top rows
        AverageColour(&scaled.pixels[0], sw, 3, colour);
        fill(0, kCardWidth, 0, y0, colour);
        // The last row in memory is the top one, as rows are kept bottom first.
        AverageColour(&scaled.pixels[(static_cast<std::size_t>(sh) - 1) * rowBytes], sw, 3, colour);
        fill(0, kCardWidth, y0 + sh, kCardHeight, colour);
    }
    // Copied row by row because the card's rows are longer than the picture's when there are bands
    // at the sides.
    for (int y = 0; y < sh; ++y) std::memcpy(at(x0, y0 + y), &scaled.pixels[y * rowBytes], rowBytes);
    return true;
}

namespace {

// A scale as a person says it: "80% of its size", "enlarged 2.5 times".
std::string Percent(double scale) {
    char text[32];
    // Three significant digits, without trailing zeros: 0.8 gives "80%", 0.34133 gives "34.1%".
    std::snprintf(text, sizeof text, "%.3g%%", scale * 100);
    return text;
}

std::string Times(double scale) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", scale);
    return text;
}

// How the border's scale changes every picture, for a page's line.
std::string AsTheBorder(double scale) {
    // FitPage calls this just for scales other than 1, which would read as "enlarged 1 times".
    return scale < 1 ? "at " + Percent(scale) + " of its size, as the border is"
                     : "enlarged " + Times(scale) + " times, as the border is";
}

}  // namespace

std::string BorderNote(const std::string& file, int w, int h, double scale) {
    if (w == kCardWidth && h == kCardHeight) return std::string();
    const std::string card = Size(kCardWidth, kCardHeight);
    std::string note = "the border (" + file + ") is " + Size(w, h);
    // A scale of exactly 1 takes neither branch: one side equals the card's and the other is
    // smaller. Then the bands alone are described, joined with ", " instead of "; ".
    if (scale < 1) {
        note += ", larger than the card (" + card + "): the card shows it, and every page with it, at " +
                Percent(scale) + " of its size";
    } else if (scale > 1) {
        note += ", smaller than the card (" + card + "): the card enlarges it, and every page with it, " +
                Times(scale) + " times, ";
        note += scale >= 3 ? "so the card looks blurred; for a sharp card choose a border of at least " + card
                           : "so the card looks a little soft; a border of at least " + card + " looks sharper";
    }
    // The same rounding and limits as in MakeBorder, so the size named here is the size drawn
    // there.
    const int sw = std::min(kCardWidth, ScaledLength(static_cast<std::uint32_t>(w), scale));
    const int sh = std::min(kCardHeight, ScaledLength(static_cast<std::uint32_t>(h), scale));
    if (sw != kCardWidth || sh != kCardHeight) {
        // Free rows mean that the border fills the width and has its bands above and below.
        const bool wide = sh < kCardHeight;
        note += std::string(scale == 1 ? ", " : "; ") + "it is not 4:3 like the card, so it fills the card's " +
                (wide ? "width" : "height") + " at " + Size(sw, sh) + " and bands in the colours of its " +
                (wide ? "top and bottom edges fill the card above and below it"
                      : "left and right edges fill the card beside it") +
                " (a picture of 4:3, as most cameras take them in landscape, fills the card)";
    }
    return note;
}

PageSize FitPage(const std::string& file, std::uint32_t w, std::uint32_t h, int index, double scale,
                 int firstWidth, int firstHeight, std::string* note) {
    note->clear();
    // The page is first scaled just as the border was, so that both keep their sizes relative to
    // each other; this size stands unless it exceeds the page's room.
    PageSize size{ScaledLength(w, scale), ScaledLength(h, scale)};
    const bool left = index % 2 == 0;
    int roomWidth, roomHeight;
    std::string room;
    // The first page is measured against half the card. The later ones have their room worked out
    // with the first page's size, so that must be known before they are fitted; for index 0
    // firstWidth and firstHeight are not read.
    if (index == 0) {
        roomWidth = kCardWidth / 2;
        roomHeight = kCardHeight;
        room = "the first page, which has room for " + Size(roomWidth, roomHeight) + " (half the card)";
    } else {
        roomWidth = PageRoomWidth(left, kCardWidth, firstWidth);
        roomHeight = PageRoomHeight(kCardHeight, firstHeight);
        room = left ? "a page on the left, which has room for " + Size(roomWidth, roomHeight) +
                          " (as wide as the first page at most, so that it ends at the spine)"
                    : "a page on the right, which has room for " + Size(roomWidth, roomHeight);
    }
    const bool fits = index == 0 ? PageFitsHalfSpread(size.width, size.height, kCardWidth, kCardHeight)
                                 : size.width <= roomWidth && size.height <= roomHeight;
    const std::string scaled = scale == 1 ? std::string() : " (" + AsTheBorder(scale) + ")";
    if (!fits) {
        std::uint32_t fw = 0, fh = 0, ox = 0, oy = 0;
        // Fitted from the file's own w and h, not from the scaled and rounded size, so the
        // proportions are not rounded twice. Only fw and fh are needed here.
        FitRect(static_cast<std::uint32_t>(roomWidth), static_cast<std::uint32_t>(roomHeight), w, h, &fw, &fh, &ox,
                &oy);
        // A very thin picture can come out with a side of 0; one pixel is the least a page may
        // have.
        const int madeWidth = std::max<int>(1, static_cast<int>(fw));
        const int madeHeight = std::max<int>(1, static_cast<int>(fh));
        *note = file + (scale == 1 ? " (" + Size(size.width, size.height) + ")" : std::string()) +
                " is larger than " + room + ": " +
                (scale == 1 ? std::string() : AsTheBorder(scale) + ", it would be " + Size(size.width, size.height) +
                                                  "; ") +
                "it is made " + Size(madeWidth, madeHeight) + ", proportions kept";
        // A quarter of the room or less counts as thin: in a room 600 high, 150 gets the hint (150
        // * 4 = 600) and 151 does not.
        if (madeHeight * 4 <= roomHeight) {
            *note += "; so much wider than high, it is a thin strip across its page: a photo taken upright "
                     "(portrait), or cut to about 2:3, fills the page";
        } else if (madeWidth * 4 <= roomWidth) {
            *note += "; so much higher than wide, it is a narrow column on its page: a photo cut to about 2:3 "
                     "fills the page";
        }
        size.width = madeWidth;
        size.height = madeHeight;
    } else if (size.width * 3 < roomWidth && size.height * 3 < roomHeight) {
        *note = file + " is only " + Size(size.width, size.height) + " on the card" + scaled +
                ", small on its page (which has room for " + Size(roomWidth, roomHeight) +
                "): a larger photo fills more of it";
    }
    // A small page is noted but not enlarged. Both sides must be under a third of the room: in 300
    // x 600, 99 x 199 gets the note and 100 x 199 does not, since 100 * 3 is no longer below 300.
    return size;
}

std::string MissingPagesNote(int pageCount) {
    // A full set of pages gives an empty string, meaning nothing to say.
    if (pageCount >= kPageResourceCount) return std::string();
    return std::to_string(pageCount) + " of " + std::to_string(kPageResourceCount) +
           " pages; the book leaves the missing ones out";
}

bool EncodeCardPicture(const CardImage& pic, std::vector<unsigned char>* png, std::string* problem) {
    png_image image;
    // libpng's simplified interface wants the structure zeroed, its opaque pointer included,
    // before the version is set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pic.width);
    image.height = static_cast<png_uint_32>(pic.height);
    image.format = PNG_FORMAT_RGB;
    // The rows are stored bottom first: a negative stride starts at the last.
    const png_int_32 stride = -static_cast<png_int_32>(pic.width) * 3;
    // libpng works out from width, height and stride how far it reads and cannot see the vector's
    // length, so the two must agree exactly.
    if (pic.width <= 0 || pic.height <= 0 || pic.pixels.size() != static_cast<std::size_t>(pic.width) * pic.height * 3) {
        *problem = "cannot make the PNG of " + pic.file + ": it has no pixels";
        return false;
    }
    // Room for the largest PNG the picture can make (stored, not compressed),
    // so it is compressed once.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    png->resize(size);
    // size goes in as the room available and comes back as the bytes written. The 0 means that the
    // samples are 8-bit already, the nullptr that there is no colour map.
    if (!png_image_write_to_memory(&image, png->data(), &size, 0, pic.pixels.data(), stride, nullptr)) {
        *problem = "cannot make the PNG of " + pic.file + ": " + image.message;
        png->clear();
        return false;
    }
    // Cuts the buffer from the largest possible size down to the PNG itself.
    png->resize(size);
    return true;
}
