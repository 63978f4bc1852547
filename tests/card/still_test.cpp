// still_test.cpp - the card's book at rest (card_still.h) against the book's
// own frames of the same pictures: the card's InitScene and RenderFrame on an
// offscreen Mesa context (what bookshot --page N draws) for every spread,
// against the spread composed from the layout, each picture's pixels at its
// place (as the page draws it). A page on the wrong side, out of place by a
// pixel, missing, or a spread too many or too few shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/scene.h"
#include "image/image_kit.h"
#include "tests/book/book_test_support.h"
#include "tools/cardpictures/card_still.h"

namespace {
// Smooth pictures, each of its own colours, with a coarse checker of 48 pixels
// drawn into it: JPEG keeps them well, and a picture moved or swapped shows.
Rgb Picture(int tag, int x, int y, int width, int height) {
    static const Rgb kBase[] = {{70, 150, 90}, {230, 200, 60}, {40, 90, 210}, {200, 60, 160}, {60, 200, 200},
                                {240, 130, 40}};
    const Rgb base = kBase[tag];
    const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
    const double shade = ((x / 48 + y / 48) % 2 == 0 ? 1.0 : 0.55) * (0.75 + 0.25 * fx) * (0.8 + 0.2 * fy);
    return Rgb{static_cast<unsigned char>(base.r * shade), static_cast<unsigned char>(base.g * shade),
               static_cast<unsigned char>(base.b * shade)};
}

// A page of the card: its resource identifier and size; damaged: bytes that
// are no picture.
struct PagePicture {
    int id, width, height;
    bool damaged;
};

struct StillCase {
    const char* name;  // the test's name
    int borderWidth, borderHeight;
    std::vector<PagePicture> pages;  // in the card's order of identifiers (113, 114, 115, 110, 111)
};

const StillCase kCases[] = {
    {"FullBookSecondPageHigherThanFirst", 640, 480,
     {{113, 280, 400, false}, {114, 300, 440, false}, {115, 300, 430, false}, {110, 250, 300, false},
      {111, 300, 430, false}}},
    {"OnePageTheBorderShowsOnTheRight", 640, 480, {{113, 270, 420, false}}},
    {"NoFirstPageTheSecondAndThirdOpenTheBook", 640, 480,
     {{114, 300, 430, false}, {115, 220, 330, false}}},
    {"UndecodableFirstPageLeftOut", 640, 480,
     {{113, 300, 430, true}, {114, 260, 380, false}, {115, 300, 430, false}}},
    {"BorderLargerThanTheWindow", 800, 600, {{113, 380, 560, false}, {114, 400, 600, false}}},
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const StillCase& c, std::ostream* os) { *os << c.name; }

// The scene of a spread as the layout places its pictures, top row first,
// 3 bytes a pixel; what reaches out of the scene is cut off.
std::vector<unsigned char> Compose(const CardStill& still, const std::vector<StillPlace>& spread,
                                   const std::vector<const std::vector<unsigned char>*>& files) {
    std::vector<unsigned char> scene(static_cast<std::size_t>(still.width) * still.height * 3, 0);
    for (const StillPlace& place : spread) {
        const std::vector<unsigned char>& file = *files[place.picture];
        KitImage image;
        EXPECT_TRUE(image.LoadMemory(file.data(), file.size(), KIT_FORMAT_PNG));
        const int w = static_cast<int>(image.GetWidth()), h = static_cast<int>(image.GetHeight());
        for (int row = 0; row < h; ++row) {
            const int y = place.y + row;  // the picture's top row is its last in the kit
            if (y < 0 || y >= still.height) continue;
            const unsigned char* from = image.Row(static_cast<std::uint32_t>(h - 1 - row));
            for (int col = 0; col < w; ++col) {
                const int x = place.x + col;
                if (x < 0 || x >= still.width) continue;
                std::copy_n(from + col * 3, 3, &scene[(static_cast<std::size_t>(y) * still.width + x) * 3]);
            }
        }
    }
    return scene;
}

class BookAtRest : public GlTest, public ::testing::WithParamInterface<StillCase> {
protected:
    BookAtRest() : GlTest(800, 600) {}
};

TEST_P(BookAtRest, EverySpreadIsTheBooksFrameOfIt) {
    const StillCase& c = GetParam();
    PictureTable table;
    const std::vector<unsigned char> border = MakePng(c.borderWidth, c.borderHeight, [&](int x, int y) {
        return Picture(0, x, y, c.borderWidth, c.borderHeight);
    });
    table.AddBytes(112, border);
    std::vector<std::vector<unsigned char>> pages;
    pages.reserve(c.pages.size());
    for (const PagePicture& page : c.pages) {
        const int tag = static_cast<int>(pages.size()) + 1;
        pages.push_back(page.damaged ? std::vector<unsigned char>(400, 0x5a)
                                     : MakePng(page.width, page.height, [&](int x, int y) {
                                           return Picture(tag, x, y, page.width, page.height);
                                       }));
        table.AddBytes(page.id, pages.back());
    }
    table.Install();

    std::vector<StillPicture> given;
    std::vector<const std::vector<unsigned char>*> files{&border};
    for (const auto& bytes : pages) {
        given.push_back(StillPicture{bytes.data(), bytes.size()});
        files.push_back(&bytes);
    }
    CardStill still;
    std::string problem;
    ASSERT_TRUE(LayOutCardStill(StillPicture{border.data(), border.size()}, given.data(),
                                static_cast<int>(given.size()), &still, &problem))
        << problem;
    ASSERT_EQ(still.width, c.borderWidth);
    ASSERT_EQ(still.height, c.borderHeight);

    // The book in a window of the border's size: as many spreads as it has,
    // each its frame at rest.
    ASSERT_TRUE(InitScene(false));
    ASSERT_EQ(static_cast<int>(still.spreads.size()), (pageCount + 1) / 2);
    for (std::size_t k = 0; k < still.spreads.size(); ++k) {
        currentPage = static_cast<int>(k) * 2;
        RenderFrame();
        const Frame frame = ReadFrame();
        ASSERT_GE(frame.width, c.borderWidth);
        ASSERT_GE(frame.height, c.borderHeight);
        const std::vector<unsigned char> expected = Compose(still, still.spreads[k], files);
        int off = 0, worst = 0;
        for (int y = 0; y < c.borderHeight; ++y) {
            // The frame's rows from the bottom, the scene's top row first.
            const unsigned char* shown = &frame.rgb[static_cast<std::size_t>(c.borderHeight - 1 - y) * frame.width * 3];
            const unsigned char* laid = &expected[static_cast<std::size_t>(y) * c.borderWidth * 3];
            for (int i = 0; i < c.borderWidth * 3; ++i) {
                const int d = std::abs(shown[i] - laid[i]);
                worst = std::max(worst, d);
                off += d > 3;
            }
        }
        EXPECT_EQ(off, 0) << "spread " << k << ": the largest difference " << worst;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BookAtRest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StillCase>& info) { return info.param.name; });

// The layout as text, as the page is written from it.
TEST(CardStillText, ALineForTheSceneThenALineASpread) {
    CardStill still;
    still.width = 640;
    still.height = 480;
    still.spreads = {{{0, 0, 0}, {1, 20, 25}, {2, 320, 5}}, {{0, 0, 0}, {3, 20, -10}}};
    const int ids[] = {112, 113, 114, 115};
    EXPECT_EQ(CardStillText(still, ids), "640 480\n112 0 0 113 20 25 114 320 5\n112 0 0 115 20 -10\n");
}

// What the card cannot show has no book, and says why.
TEST(CardStillRefused, WithoutABorderOrAPageOrWithAFirstPageTooLarge) {
    auto png = [](int tag, int width, int height) {
        return MakePng(width, height, [=](int x, int y) { return Picture(tag, x, y, width, height); });
    };
    const std::vector<unsigned char> border = png(0, 640, 480);
    const std::vector<unsigned char> page = png(1, 300, 430);
    const std::vector<unsigned char> wide = png(1, 330, 430);
    const std::vector<unsigned char> junk(200, 0x11);
    const StillPicture none;
    const StillPicture pages[] = {{page.data(), page.size()}};
    const StillPicture junkPages[] = {{junk.data(), junk.size()}, none};
    const StillPicture widePages[] = {{wide.data(), wide.size()}};
    struct {
        const char* what;
        StillPicture border;
        const StillPicture* pages;
        int count;
        const char* said;
    } cases[] = {
        {"no border", none, pages, 1, "border cannot be decoded"},
        {"a border that is no picture", {junk.data(), junk.size()}, pages, 1, "border cannot be decoded"},
        {"no page that decodes", {border.data(), border.size()}, junkPages, 2, "no page"},
        {"a first page wider than half the border", {border.data(), border.size()}, widePages, 1, "330 x 430"},
    };
    for (const auto& c : cases) {
        CardStill still;
        still.spreads.resize(2);
        std::string problem;
        EXPECT_FALSE(LayOutCardStill(c.border, c.pages, c.count, &still, &problem)) << c.what;
        EXPECT_NE(problem.find(c.said), std::string::npos) << c.what << ": " << problem;
        EXPECT_TRUE(still.spreads.empty()) << c.what;
    }
}

}  // namespace
