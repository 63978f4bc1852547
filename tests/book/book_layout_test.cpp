// Loading the book and laying out the scene: the border, the pages, the
// fullscreen scene sizes, each failure message, and the rebuild after the
// window/fullscreen switch.
#include <algorithm>

#include "book/book.h"
#include "book/scene.h"
#include "book_test_support.h"
#include "platform/gl.h"
#include "platform/offscreen_gl.h"
#include "platform/platform_double.h"

namespace {

const int kPageIds[] = {113, 114, 115, 110, 111};

class BookLayoutTest : public GlTest {
protected:
    // The border (112) at width x height and pages of the given sizes under the
    // page identifiers in reading order; a size of 0 leaves that page out.
    void Pictures(int borderWidth, int borderHeight, std::vector<std::pair<int, int>> pageSizes) {
        if (borderWidth > 0) {
            table_.Add(112, borderWidth, borderHeight, [](int x, int y) { return Pattern(0, x, y); });
        }
        for (size_t i = 0; i < pageSizes.size(); ++i) {
            if (pageSizes[i].first <= 0) continue;
            const int tag = static_cast<int>(i) + 1;
            table_.Add(kPageIds[i], pageSizes[i].first, pageSizes[i].second,
                       [tag](int x, int y) { return Pattern(tag, x, y); });
        }
        table_.Install();
    }
    // What the loading steps reported, one text each.
    std::vector<std::string> Messages() { return ReportedLoadErrors(); }
    static std::string Box(const std::string& text) { return text; }

    PictureTable table_;
};

const std::vector<std::pair<int, int>> kFivePages(5, {300, 430});

struct LayoutValues {
    int bgWidth, bgHeight, borderX, borderY, pageWidth, pageHeight, leftPageX, pageY, pageCount;
};

void ExpectLayout(const LayoutValues& want) {
    EXPECT_EQ(bgWidth, want.bgWidth);
    EXPECT_EQ(bgHeight, want.bgHeight);
    EXPECT_EQ(borderX, want.borderX);
    EXPECT_EQ(borderY, want.borderY);
    EXPECT_EQ(pageWidth, want.pageWidth);
    EXPECT_EQ(pageHeight, want.pageHeight);
    EXPECT_EQ(leftPageX, want.leftPageX);
    EXPECT_EQ(pageY, want.pageY);
    EXPECT_EQ(pageCount, want.pageCount);
}

// The pictures the card ships with, through the real scene set-up.
TEST_F(BookLayoutTest, ShippedPicturesInAWindowAndInFullscreen) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "fullscreen" : "window");
        ASSERT_TRUE(InitScene(full));
        ExpectLayout({640, 480, 0, 0, 300, 430, 20, 25, 5});
        EXPECT_EQ(border.tilesX, 2);
        EXPECT_EQ(border.tilesY, 1);
        EXPECT_STREQ(border.sourceName, "not used");
        ASSERT_EQ(pages.count, 5);
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(pages.At(i), nullptr);
            EXPECT_EQ(pages.At(i)->width, 300);
            EXPECT_EQ(pages.At(i)->height, 430);
            EXPECT_EQ(pages.At(i)->sourceName, nullptr);
        }
        EXPECT_EQ(windowWidth, 640);
        EXPECT_EQ(windowHeight, 480);
        EXPECT_TRUE(Messages().empty());
    }
}

struct FullscreenCase {
    const char* name;
    int width, height;        // the border
    int sceneW, sceneH, x, y;  // the scene and the border's corner
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const FullscreenCase& c, std::ostream* os) { *os << c.name; }

const FullscreenCase kFullscreenSizes[] = {
    {"fits_640x480", 640, 480, 640, 480, 0, 0},
    {"one_row_too_high_640x481", 640, 481, 800, 600, 80, 59},
    {"wide_700x400", 700, 400, 800, 600, 50, 100},
    {"tall_600x700", 600, 700, 1024, 768, 212, 34},
    {"row_4_1100x800", 1100, 800, 1152, 864, 26, 32},
    {"wide_1200x500", 1200, 500, 1280, 1024, 40, 262},
    {"largest_1280x1024", 1280, 1024, 1280, 1024, 0, 0},
    {"small_10x10", 10, 10, 640, 480, 315, 235},
};

class FullscreenScene : public BookLayoutTest, public ::testing::WithParamInterface<FullscreenCase> {};

// Where a frame puts the border: the corners of what it draws, in pixels of a
// viewport of the scene's size (one scene unit a pixel), through the card's own
// projection. With no pages loaded the border is all a frame draws.
void ExpectBorderDrawnAt(int x, int y, int width, int height) {
    ResizeViewport(bgWidth, bgHeight);
    const std::vector<FbVertex> vertices = CaptureWindowVertices([] { RenderFrame(); });
    ASSERT_FALSE(vertices.empty());
    float left = vertices[0].x, right = left, bottom = vertices[0].y, top = bottom;
    for (const FbVertex& v : vertices) {
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        bottom = std::min(bottom, v.y);
        top = std::max(top, v.y);
    }
    EXPECT_NEAR(left, x, 0.02);
    EXPECT_NEAR(bottom, y, 0.02);
    EXPECT_NEAR(right, x + width, 0.02);
    EXPECT_NEAR(top, y + height, 0.02);
}

// The first standard size that holds the border, the border centred in it,
// and drawn there.
TEST_P(FullscreenScene, RoundsUpToAStandardSizeAndCentres) {
    const FullscreenCase& c = GetParam();
    Pictures(c.width, c.height, {});
    ASSERT_EQ(LoadBorder(true), 1);
    EXPECT_EQ(bgWidth, c.sceneW);
    EXPECT_EQ(bgHeight, c.sceneH);
    EXPECT_EQ(borderX, c.x);
    EXPECT_EQ(borderY, c.y);
    EXPECT_EQ(border.width, c.width);
    ExpectBorderDrawnAt(c.x, c.y, c.width, c.height);

    // The same border in a window: the scene takes the border's own size.
    ASSERT_EQ(LoadBorder(false), 1);
    EXPECT_EQ(bgWidth, c.width);
    EXPECT_EQ(bgHeight, c.height);
    EXPECT_EQ(borderX, 0);
    EXPECT_EQ(borderY, 0);
    ExpectBorderDrawnAt(0, 0, c.width, c.height);
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Borders, FullscreenScene, ::testing::ValuesIn(kFullscreenSizes),
                         [](const ::testing::TestParamInfo<FullscreenCase>& info) { return info.param.name; });

struct TooLargeCase {
    const char* name;
    int width, height;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const TooLargeCase& c, std::ostream* os) { *os << c.name; }

class TooLargeBorder : public BookLayoutTest, public ::testing::WithParamInterface<TooLargeCase> {};

TEST_P(TooLargeBorder, RefusedInFullscreenAcceptedInAWindow) {
    const TooLargeCase& c = GetParam();
    Pictures(c.width, c.height, {});
    EXPECT_EQ(LoadBorder(true), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{Box("Border image too large ( > 1280x1024)")});
    EXPECT_EQ(bgWidth, c.width);  // the border's own size stays
    EXPECT_EQ(bgHeight, c.height);

    EXPECT_EQ(LoadBorder(false), 1);
    EXPECT_EQ(bgWidth, c.width);
    EXPECT_EQ(Messages().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Borders, TooLargeBorder,
                         ::testing::Values(TooLargeCase{"too_wide_1281x480", 1281, 480},
                                           TooLargeCase{"too_high_640x1025", 640, 1025}),
                         [](const ::testing::TestParamInfo<TooLargeCase>& info) { return info.param.name; });

TEST_F(BookLayoutTest, MissingBorderIsReportedAndChangesNothing) {
    Pictures(0, 0, kFivePages);
    EXPECT_EQ(LoadBorder(false), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{Box("Could not load \"data/border.bmp\"")});
    EXPECT_EQ(border.textures, nullptr);
    EXPECT_EQ(bgWidth, 1024);
    EXPECT_EQ(bgHeight, 768);
    EXPECT_FALSE(InitScene(false));
}

TEST_F(BookLayoutTest, MissingFirstPageMovesTheOthersUp) {
    Pictures(640, 480, {{0, 0}, {280, 400}, {300, 430}, {300, 430}, {300, 430}});
    ASSERT_TRUE(InitScene(false));
    ExpectLayout({640, 480, 0, 0, 280, 400, 40, 40, 4});
    ASSERT_EQ(pages.count, 4);
    EXPECT_EQ(pages.At(0)->height, 400);  // resource 114 leads
    EXPECT_TRUE(Messages().empty());
}

TEST_F(BookLayoutTest, NoPageAtAllIsReportedAndTheBorderStays) {
    Pictures(640, 480, {});
    EXPECT_FALSE(InitScene(false));
    EXPECT_EQ(Messages(), std::vector<std::string>{Box("No pages found to display")});
    EXPECT_EQ(pageCount, 0);
    EXPECT_EQ(pages.count, 0);
    EXPECT_NE(border.textures, nullptr);
}

struct FitCase {
    const char* name;
    int sceneW, sceneH, pageW, pageH;
    bool fits;
    int leftPageX, pageY;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

const FitCase kFits[] = {
    {"exactly_half_and_full_height", 640, 480, 320, 480, true, 0, 0},
    {"one_pixel_too_wide", 640, 480, 321, 480, false, 0, 0},
    {"one_pixel_too_high", 640, 480, 320, 481, false, 0, 0},
    {"odd_scene_width", 641, 480, 300, 430, true, 20, 25},
    {"odd_leftover_height", 640, 480, 300, 431, true, 20, 24},
};

class PageFit : public BookLayoutTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(PageFit, FirstPageMustFitHalfTheScene) {
    const FitCase& c = GetParam();
    Pictures(c.sceneW, c.sceneH, {{c.pageW, c.pageH}, {300, 430}});
    leftPageX = -7;  // to see whether a failure leaves them alone
    pageY = -7;
    EXPECT_EQ(InitScene(false), c.fits);
    EXPECT_EQ(pageWidth, c.pageW);
    EXPECT_EQ(pageHeight, c.pageH);
    EXPECT_EQ(pageCount, 2);
    if (c.fits) {
        EXPECT_EQ(leftPageX, c.leftPageX);
        EXPECT_EQ(pageY, c.pageY);
        EXPECT_TRUE(Messages().empty());
    } else {
        EXPECT_EQ(leftPageX, -7);
        EXPECT_EQ(pageY, -7);
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{Box("Page wider than half the BG width or taller than the BG height")});
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageFit, ::testing::ValuesIn(kFits),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

// Only the first page is measured: a larger later page is drawn at its own size.
TEST_F(BookLayoutTest, LaterLargerPageIsNotRefused) {
    Pictures(640, 480, {{300, 430}, {330, 470}});
    ASSERT_TRUE(InitScene(false));
    EXPECT_EQ(pageCount, 2);
    EXPECT_EQ(pages.At(1)->width, 330);
}

// The window/fullscreen switch, as the shell runs it: the context is destroyed,
// a new one made current, and InitScene runs again.
class RebuildTest : public BookLayoutTest {
protected:
    void NewContext() {
        OffscreenDestroy(context_);
        context_ = OffscreenCreate(width_, height_);
        ASSERT_NE(context_, nullptr);
        ASSERT_TRUE(OffscreenMakeCurrent(context_));
    }
};

// The old pages' names mean nothing in the new context, and there they may
// name live textures: textures the new context made under those names survive
// the rebuild (only the border's own old names are given back by its reload).
TEST_F(RebuildTest, OldPageNamesNeverReachTheNewContext) {
    Pictures(640, 480, kFivePages);
    ASSERT_TRUE(InitScene(false));
    const std::vector<GLuint> oldBorderNames(border.textures, border.textures + 2);
    std::vector<GLuint> oldPageNames;
    for (int i = 0; i < 5; ++i) oldPageNames.push_back(pages.At(i)->textures[0]);

    NewContext();
    std::vector<GLuint> early(6);
    glGenTextures(6, early.data());
    int sharedWithOldPages = 0;
    for (GLuint name : early) {
        glBindTexture(GL_TEXTURE_2D, name);
        sharedWithOldPages += std::count(oldPageNames.begin(), oldPageNames.end(), name) > 0;
    }
    ASSERT_GT(sharedWithOldPages, 0) << "the new context's names do not meet the old pages' names";
    ASSERT_TRUE(InitScene(true));

    for (GLuint name : early) {
        if (std::count(oldBorderNames.begin(), oldBorderNames.end(), name) > 0) continue;
        EXPECT_TRUE(glIsTexture(name)) << "texture " << name << " was deleted";
    }
    for (int k = 0; k < 2; ++k) EXPECT_TRUE(glIsTexture(border.textures[k]));
    EXPECT_EQ(pageCount, 5);
    EXPECT_EQ(pages.count, 5);
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(pages.At(i), nullptr);
        EXPECT_TRUE(glIsTexture(pages.At(i)->textures[0]));
    }
}

// Many switches: the page count stays five (the pages are not appended again),
// and nothing leaks (the sanitizer build checks the heap at exit).
TEST_F(RebuildTest, ManySwitchesKeepFivePages) {
    Pictures(640, 480, kFivePages);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(InitScene((round % 2) == 1));
        EXPECT_EQ(pageCount, 5);
        EXPECT_EQ(pages.count, 5);
        EXPECT_EQ(borderX, 0);
        EXPECT_EQ(borderY, 0);
        NewContext();
    }
}

// After a switch from fullscreen to a window the border sits at the origin again.
TEST_F(RebuildTest, BackToAWindowPutsTheBorderAtTheOrigin) {
    Pictures(620, 440, kFivePages);
    ASSERT_TRUE(InitScene(true));
    EXPECT_EQ(borderX, 10);
    EXPECT_EQ(borderY, 20);
    NewContext();
    ASSERT_TRUE(InitScene(false));
    EXPECT_EQ(borderX, 0);
    EXPECT_EQ(borderY, 0);
    EXPECT_EQ(bgWidth, 620);
    EXPECT_EQ(leftPageX, 10);
    EXPECT_EQ(pageY, 5);
}

struct ShrinkCase {
    const char* name;
    int pagesBefore, pagesAfter;
    int page;
    TurnState state;
    int wantPage;
    TurnState wantState;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

const ShrinkCase kShrinks[] = {
    {"spread_kept", 5, 5, 4, TURN_FORWARD, 4, TURN_FORWARD},
    {"last_spread_gone", 5, 3, 4, TURN_NONE, 2, TURN_NONE},
    {"forward_turn_to_a_lost_spread_ends", 5, 3, 4, TURN_FORWARD, 2, TURN_NONE},
    {"backward_turn_loses_its_leaf", 5, 3, 2, TURN_BACKWARD, 2, TURN_NONE},
    {"one_page_left", 5, 1, 2, TURN_NONE, 0, TURN_NONE},
    {"odd_to_even_count", 5, 4, 4, TURN_NONE, 2, TURN_NONE},
};

class RebuildWithFewerPages : public RebuildTest, public ::testing::WithParamInterface<ShrinkCase> {};

// A rebuild that finds fewer pages: currentPage still names a page, and a turn
// whose pages are gone ends.
TEST_P(RebuildWithFewerPages, CurrentPageStillNamesAPage) {
    const ShrinkCase& c = GetParam();
    Pictures(640, 480, std::vector<std::pair<int, int>>(c.pagesBefore, {300, 430}));
    ASSERT_TRUE(InitScene(false));
    currentPage = c.page;
    turnState = c.state;

    NewContext();
    PictureTable fewer;
    fewer.Add(112, 640, 480, [](int x, int y) { return Pattern(0, x, y); });
    for (int i = 0; i < c.pagesAfter; ++i) fewer.Add(kPageIds[i], 300, 430, [](int x, int y) { return Pattern(1, x, y); });
    fewer.Install();
    ASSERT_TRUE(InitScene(false));
    EXPECT_EQ(pageCount, c.pagesAfter);
    EXPECT_EQ(currentPage, c.wantPage);
    EXPECT_EQ(turnState, c.wantState);
    EXPECT_NE(pages.At(currentPage), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pages, RebuildWithFewerPages, ::testing::ValuesIn(kShrinks),
                         [](const ::testing::TestParamInfo<ShrinkCase>& info) { return info.param.name; });

}  // namespace

namespace {

// At process exit the window and its context are gone before the book's
// globals die: the pages and the border then go without any OpenGL call, and
// nothing of theirs is left on the heap (the sanitizer build checks the heap
// of the exiting process and fails its exit code on a leak).
TEST(BookAtExit, PagesAndBorderGoQuietlyWithoutAContext) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::fake::Reset();
            OffscreenContext* context = OffscreenCreate(640, 480);
            if (context == nullptr || !OffscreenMakeCurrent(context) || !InitScene(false)) std::exit(3);
            OffscreenDestroy(context);  // the shell closes the window first
            std::exit(platform::HasCurrentContext() ? 4 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
