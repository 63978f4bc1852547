// still_test.cpp - the still of a card's opening spread (card_still.h) against
// the book's own opening frame of the same pictures: the card's InitScene and
// RenderFrame on an offscreen Mesa context (what bookshot --page 0 draws),
// brought to the still's size by the same resampler. The JPEG may differ from
// the frame only as much as its compression does; a page on the wrong side,
// out of place, or missing shows as a block of the picture that differs.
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
#include "tools/common/resample.h"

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

// Per channel, over the still: the mean absolute difference, and the largest
// difference of the means of a block of 16 x 16 pixels (JPEG's unit of colour
// at half resolution: what it keeps best).
struct Difference {
    double mean = 0;
    double worstBlock = 0;
};

Difference Compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    Difference d;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    d.mean = sum / static_cast<double>(a.size());
    for (int by = 0; by < kStillHeight; by += 16) {
        const int rows = std::min(16, kStillHeight - by);
        for (int bx = 0; bx < kStillWidth; bx += 16) {
            for (int c = 0; c < 3; ++c) {
                int difference = 0;
                for (int y = by; y < by + rows; ++y) {
                    for (int x = bx; x < bx + 16; ++x) {
                        const std::size_t i = (static_cast<std::size_t>(y) * kStillWidth + x) * 3 + c;
                        difference += a[i] - b[i];
                    }
                }
                d.worstBlock = std::max(d.worstBlock, std::abs(difference) / (16.0 * rows));
            }
        }
    }
    return d;
}

class CardStill : public GlTest, public ::testing::WithParamInterface<StillCase> {
protected:
    CardStill() : GlTest(800, 600) {}
};

TEST_P(CardStill, IsTheBooksOpeningFrame) {
    const StillCase& c = GetParam();
    PictureTable table;
    const std::vector<unsigned char> border = MakePng(c.borderWidth, c.borderHeight, [&](int x, int y) {
        return Picture(0, x, y, c.borderWidth, c.borderHeight);
    });
    table.AddBytes(112, border);
    std::vector<std::vector<unsigned char>> pages;
    for (const PagePicture& page : c.pages) {
        const int tag = static_cast<int>(pages.size()) + 1;
        pages.push_back(page.damaged ? std::vector<unsigned char>(400, 0x5a)
                                     : MakePng(page.width, page.height, [&](int x, int y) {
                                           return Picture(tag, x, y, page.width, page.height);
                                       }));
        table.AddBytes(page.id, pages.back());
    }
    table.Install();

    // The book's opening frame, in a window of the border's size, brought to
    // the still's size.
    ASSERT_TRUE(InitScene(false));
    ASSERT_EQ(bgWidth, c.borderWidth);
    RenderFrame();
    const Frame frame = ReadFrame();
    ASSERT_GE(frame.width, c.borderWidth);
    std::vector<unsigned char> scene(static_cast<std::size_t>(c.borderWidth) * c.borderHeight * 3);
    for (int y = 0; y < c.borderHeight; ++y) {
        std::copy_n(&frame.rgb[static_cast<std::size_t>(y) * frame.width * 3], c.borderWidth * 3,
                    &scene[static_cast<std::size_t>(y) * c.borderWidth * 3]);
    }
    std::vector<unsigned char> expected(static_cast<std::size_t>(kStillWidth) * kStillHeight * 3);
    ASSERT_TRUE(ResampleRgb(scene.data(), c.borderWidth, c.borderHeight, expected.data(), kStillWidth, kStillHeight));

    // The still of the same pictures.
    std::vector<StillPicture> given;
    for (const auto& bytes : pages) given.push_back(StillPicture{bytes.data(), bytes.size()});
    std::vector<unsigned char> jpeg;
    std::string problem;
    ASSERT_TRUE(MakeCardStill(StillPicture{border.data(), border.size()}, given.data(), static_cast<int>(given.size()),
                              &jpeg, &problem))
        << problem;
    KitImage still;
    ASSERT_TRUE(still.LoadMemory(jpeg.data(), jpeg.size(), KIT_FORMAT_JPEG));
    ASSERT_EQ(still.GetWidth(), static_cast<std::uint32_t>(kStillWidth));
    ASSERT_EQ(still.GetHeight(), static_cast<std::uint32_t>(kStillHeight));
    const std::vector<unsigned char> shown(still.Pixels(), still.Pixels() + expected.size());

    const Difference d = Compare(shown, expected);
    RecordProperty("jpeg_bytes", static_cast<int>(jpeg.size()));
    RecordProperty("mean_difference_x100", static_cast<int>(d.mean * 100));
    RecordProperty("worst_block_x100", static_cast<int>(d.worstBlock * 100));
    // JPEG at quality 80 moves a block's mean by a few levels at most; a page
    // moved by 8 pixels or more, swapped or missing moves whole blocks by tens.
    EXPECT_LT(d.worstBlock, 8.0) << "mean difference " << d.mean << ", JPEG " << jpeg.size() << " bytes";
    EXPECT_LT(d.mean, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CardStill, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StillCase>& info) { return info.param.name; });

// What the card cannot show has no still, and says why.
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
        std::vector<unsigned char> jpeg{1, 2, 3};
        std::string problem;
        EXPECT_FALSE(MakeCardStill(c.border, c.pages, c.count, &jpeg, &problem)) << c.what;
        EXPECT_NE(problem.find(c.said), std::string::npos) << c.what << ": " << problem;
        EXPECT_TRUE(jpeg.empty()) << c.what;
    }
}

}  // namespace
