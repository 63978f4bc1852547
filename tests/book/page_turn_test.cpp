// Turning and drawing: the turn commands, the pages DrawBook draws and where,
// the leaf's angle and curl over time, the end of a turn, and whole frames.
#include <cmath>

#include "book/book.h"
#include "book/ms_timer.h"
#include "book/scene.h"
#include "book_test_support.h"
#include "image/image_loader.h"
#include "platform/gl.h"
#include "platform/platform_double.h"

namespace {

// ---------------------------------------------------------------------------
// The commands
// ---------------------------------------------------------------------------

enum Command { FORWARD, BACKWARD };

struct CommandCase {
    const char* name;
    int count, page;
    TurnState state;
    Command command;
    int wantPage;
    TurnState wantState;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

const CommandCase kCommands[] = {
    {"forward_from_rest", 5, 0, TURN_NONE, FORWARD, 2, TURN_FORWARD},
    {"forward_to_the_last_spread", 5, 2, TURN_NONE, FORWARD, 4, TURN_FORWARD},
    {"forward_past_the_last_spread", 5, 4, TURN_NONE, FORWARD, 4, TURN_NONE},
    {"forward_with_no_next_left_page", 4, 2, TURN_NONE, FORWARD, 2, TURN_NONE},
    {"forward_with_six_pages", 6, 2, TURN_NONE, FORWARD, 4, TURN_FORWARD},
    {"forward_again_ends_the_turn", 5, 2, TURN_FORWARD, FORWARD, 2, TURN_NONE},
    {"forward_reverses_a_backward_turn", 5, 0, TURN_BACKWARD, FORWARD, 2, TURN_FORWARD},
    {"backward_from_rest", 5, 2, TURN_NONE, BACKWARD, 0, TURN_BACKWARD},
    {"backward_at_the_first_spread", 5, 0, TURN_NONE, BACKWARD, 0, TURN_NONE},
    {"backward_again_ends_the_turn", 5, 0, TURN_BACKWARD, BACKWARD, 0, TURN_NONE},
    {"backward_reverses_a_forward_turn", 5, 4, TURN_FORWARD, BACKWARD, 2, TURN_BACKWARD},
    {"no_pages_no_turn", 0, 0, TURN_NONE, FORWARD, 0, TURN_NONE},
};

class TurnCommand : public ::testing::TestWithParam<CommandCase> {
protected:
    void TearDown() override { ResetBookState(); }
};

TEST_P(TurnCommand, MovesByASpreadAndSetsTheState) {
    const CommandCase& c = GetParam();
    ResetBookState();
    pageCount = c.count;
    currentPage = c.page;
    turnState = c.state;
    if (c.command == FORWARD) {
        TurnForward();
    } else {
        TurnBackward();
    }
    EXPECT_EQ(currentPage, c.wantPage);
    EXPECT_EQ(turnState, c.wantState);
}

INSTANTIATE_TEST_SUITE_P(States, TurnCommand, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// What DrawBook draws, through feedback mode
// ---------------------------------------------------------------------------

// Column-major 4 x 4 matrices, as OpenGL keeps them.
struct Matrix {
    double m[16];
};
Matrix Identity() { return Matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r.m[col * 4 + row] += a.m[k * 4 + row] * b.m[col * 4 + k];
    return r;
}
Matrix Translate(double x, double y, double z) {
    Matrix t = Identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}
Matrix RotateY(double degrees) {
    const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
    Matrix r = Identity();
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}
FbVertex Apply(const Matrix& m, double x, double y, double z, float s, float t) {
    return FbVertex{float(m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12]),
                    float(m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13]),
                    float(m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14]), s, t};
}

// The book of these tests: a 640 x 480 border and five 300-wide pages whose
// heights (430, 420, 410, 400, 390) tell them apart in the feedback stream.
int PageHeight(int page) { return 430 - 10 * page; }

// The expected quads of page k drawn flat at (x, y).
void ExpectFlat(std::vector<FbQuad>& out, int page, int x, int y) {
    const int h = PageHeight(page);
    const float s1 = 300 / 512.0f, t1 = h / 512.0f;
    out.push_back(FbQuad{FbVertex{float(x), float(y), 0, 0, 0}, FbVertex{float(x + 300), float(y), 0, s1, 0},
                         FbVertex{float(x + 300), float(y + h), 0, s1, t1}, FbVertex{float(x), float(y + h), 0, 0, t1}});
}

// The expected cells of page k curled by curl, placed by the matrix m.
void ExpectCurled(std::vector<FbQuad>& out, int page, const Matrix& placement, double curl, bool mirror, bool shift) {
    const double pi = 3.14159265358979, w = 300, h = PageHeight(page), radius = w / pi;
    const Matrix m = shift ? Multiply(placement, Translate(w * curl * (1 - 2 / pi), 0, 0)) : placement;
    auto vertex = [&](int a, int b) {
        const double x = w * a / 16, y = h * b / 16, theta = pi * x / w;
        const double X = curl * radius * (1 - std::cos(theta)) + (1 - curl) * x;
        const double Z = curl * (mirror ? -1 : 1) * radius * std::sin(theta);
        return Apply(m, X, y, Z, float(w / 512 * a / 16), float(h / 512 * b / 16));
    };
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 16; ++b) out.push_back(FbQuad{vertex(a, b), vertex(a + 1, b), vertex(a + 1, b + 1), vertex(a, b + 1)});
}

// The leaf as the turn draws it: front page on the spine at angle degrees, the
// back page back to back with it.
// The spine lies on the exact middle of the scene, spineX (320.5 for a scene 641 wide).
void ExpectLeaf(std::vector<FbQuad>& out, int front, int back, double angle, double curl, bool forward,
                double spineX = 320) {
    const Matrix spine = Multiply(Translate(spineX, 25, 0), RotateY(angle));
    const Matrix turned = Multiply(Multiply(spine, RotateY(180)), Translate(-300, 0, 0));
    if (forward) {
        ExpectCurled(out, front, spine, curl, false, false);
        ExpectCurled(out, back, turned, curl, true, true);
    } else {
        ExpectCurled(out, back, turned, curl, false, true);
        ExpectCurled(out, front, spine, curl, true, false);
    }
}

void ExpectSameQuads(const std::vector<FbQuad>& got, const std::vector<FbQuad>& want) {
    ASSERT_EQ(got.size(), want.size());
    int bad = 0;
    for (size_t k = 0; k < got.size() && bad < 8; ++k) {
        for (int v = 0; v < 4 && bad < 8; ++v) {
            const FbVertex& g = got[k][v];
            const FbVertex& e = want[k][v];
            if (std::fabs(g.x - e.x) > 0.02 || std::fabs(g.y - e.y) > 0.02 || std::fabs(g.z - e.z) > 0.02 ||
                std::fabs(g.s - e.s) > 1e-6 || std::fabs(g.t - e.t) > 1e-6) {
                ++bad;
                ADD_FAILURE() << "quad " << k << " vertex " << v + 1 << ": got (" << g.x << ", " << g.y << ", " << g.z
                              << ") st (" << g.s << ", " << g.t << "), want (" << e.x << ", " << e.y << ", " << e.z
                              << ") st (" << e.s << ", " << e.t << ")";
            }
        }
    }
}

// The clock is scripted: 10,000 counter ticks a millisecond.
const std::int64_t kTicksPerMs = 10000;

class DrawBookTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        table_.Add(112, sceneWidth_, 480, [](int x, int y) { return Pattern(0, x, y); });
        const int ids[] = {113, 114, 115, 110, 111};
        for (int k = 0; k < 5; ++k) {
            table_.Add(ids[k], 300, PageHeight(k), [k](int x, int y) { return Pattern(k + 1, x, y); });
        }
        table_.Install();
        ASSERT_TRUE(InitScene(false));
        platform::fake::SetCounter(0);
        turnClock.Start();
        // Feedback shows both faces of the leaf; culling would hide one of them.
        glDisable(GL_CULL_FACE);
    }
    // The counter at ms milliseconds after the base.
    void At(std::uint32_t ms) { platform::fake::SetCounter(base_ + ms * kTicksPerMs); }
    // One DrawBook at ms milliseconds, in feedback mode.
    std::vector<FbQuad> BookAt(std::uint32_t ms) {
        At(ms);
        return CaptureQuads([] { DrawBook(); });
    }
    // A command, then the frame that starts its clock (at the base).
    void Start(int page, Command command) {
        currentPage = page;
        if (command == FORWARD) {
            TurnForward();
        } else {
            TurnBackward();
        }
        base_ += 5000 * kTicksPerMs;
        At(0);
        DrawBook();
    }

    PictureTable table_;
    std::int64_t base_ = 0;
    int sceneWidth_ = 640;  // the border's width, and so the scene's
};

TEST_F(DrawBookTest, RestingSpreadsLieEitherSideOfTheMiddle) {
    std::vector<FbQuad> want;
    ExpectFlat(want, 0, 20, 25);
    ExpectFlat(want, 1, 320, 25);
    ExpectSameQuads(BookAt(0), want);

    currentPage = 4;  // the last spread has no right page
    want.clear();
    ExpectFlat(want, 4, 20, 25);
    ExpectSameQuads(BookAt(0), want);
}

struct LeafCase {
    const char* name;
    int sceneWidth;  // an odd width puts the spine between two scene units
    int page;
    Command command;
    std::uint32_t ms;
    // expected
    int left, right;  // flat pages, -1 for none
    int front, back;
    double angle, curl;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const LeafCase& c, std::ostream* os) { *os << c.name; }

const LeafCase kLeaves[] = {
    {"forward_2_to_4_start", 640, 2, FORWARD, 0, 2, -1, 3, 4, 0, 0},
    {"forward_2_to_4_at_250ms", 640, 2, FORWARD, 250, 2, -1, 3, 4, -45, 0.375},
    {"forward_0_to_2_at_500ms", 640, 0, FORWARD, 500, 0, 3, 1, 2, -90, 0.75},
    {"forward_0_to_2_at_750ms", 640, 0, FORWARD, 750, 0, 3, 1, 2, -135, 0.375},
    {"forward_0_to_2_at_999ms", 640, 0, FORWARD, 999, 0, 3, 1, 2, -179.82, 0.0015},
    {"backward_2_to_0_start", 640, 2, BACKWARD, 0, 0, 3, 1, 2, -180, 0},
    {"backward_2_to_0_at_250ms", 640, 2, BACKWARD, 250, 0, 3, 1, 2, -135, 0.375},
    {"backward_4_to_2_at_500ms", 640, 4, BACKWARD, 500, 2, -1, 3, 4, -90, 0.75},
    {"backward_2_to_0_at_999ms", 640, 2, BACKWARD, 999, 0, 3, 1, 2, -0.18, 0.0015},
    // A scene 641 wide: the flat pages meet at the truncated half, 320, the
    // leaf hangs on the exact middle, 320.5.
    {"forward_0_to_2_at_250ms_scene_641_wide", 641, 0, FORWARD, 250, 0, 3, 1, 2, -45, 0.375},
    {"backward_2_to_0_start_scene_641_wide", 641, 2, BACKWARD, 0, 0, 3, 1, 2, -180, 0},
};

class Leaf : public DrawBookTest, public ::testing::WithParamInterface<LeafCase> {
protected:
    void SetUp() override {
        sceneWidth_ = GetParam().sceneWidth;
        DrawBookTest::SetUp();
    }
};

// The page table of a turn and the leaf's angle and curl at that moment.
TEST_P(Leaf, DrawsTheTurnsPagesAndTheLeaf) {
    const LeafCase& c = GetParam();
    ASSERT_EQ(bgWidth, c.sceneWidth);
    Start(c.page, c.command);
    const int half = c.sceneWidth / 2;
    std::vector<FbQuad> want;
    if (c.left >= 0) ExpectFlat(want, c.left, half - 300, 25);
    if (c.right >= 0) ExpectFlat(want, c.right, half, 25);
    ExpectLeaf(want, c.front, c.back, c.angle, c.curl, c.command == FORWARD, c.sceneWidth * 0.5);
    ExpectSameQuads(BookAt(c.ms), want);
    EXPECT_EQ(turnState, c.command == FORWARD ? TURN_FORWARD : TURN_BACKWARD);
}

INSTANTIATE_TEST_SUITE_P(Turns, Leaf, ::testing::ValuesIn(kLeaves),
                         [](const ::testing::TestParamInfo<LeafCase>& info) { return info.param.name; });

// 999 ms still draws the leaf; at 1000 ms the single-precision 0.001 makes the
// product just exceed 1, and that very frame draws the resting spread.
TEST_F(DrawBookTest, TheThousandthMillisecondEndsTheTurn) {
    Start(0, FORWARD);
    EXPECT_EQ(BookAt(999).size(), 2u + 512u);
    EXPECT_EQ(turnState, TURN_FORWARD);
    std::vector<FbQuad> want;
    ExpectFlat(want, 2, 20, 25);
    ExpectFlat(want, 3, 320, 25);
    ExpectSameQuads(BookAt(1000), want);
    EXPECT_EQ(turnState, TURN_NONE);
    EXPECT_EQ(currentPage, 2);
}

// A reversed turn restarts the clock: the leaf jumps to the side where a turn
// in the new direction begins and plays from there.
TEST_F(DrawBookTest, ReversalPlaysTheTurnBackFromItsStart) {
    Start(0, FORWARD);
    BookAt(400);
    TurnBackward();
    EXPECT_EQ(currentPage, 0);
    EXPECT_EQ(turnState, TURN_BACKWARD);
    base_ += 400 * kTicksPerMs;
    std::vector<FbQuad> want;
    ExpectFlat(want, 0, 20, 25);
    ExpectFlat(want, 3, 320, 25);
    ExpectLeaf(want, 1, 2, -180, 0, false);
    ExpectSameQuads(BookAt(0), want);  // the restart frame
    want.clear();
    ExpectFlat(want, 0, 20, 25);
    ExpectFlat(want, 3, 320, 25);
    ExpectLeaf(want, 1, 2, -90, 0.75, false);
    ExpectSameQuads(BookAt(500), want);
}

// Space (turnState set to none) and a repeated command end a turn at once at
// its target spread, with no leaf.
TEST_F(DrawBookTest, SpaceAndARepeatedCommandShowTheTargetAtOnce) {
    for (bool space : {true, false}) {
        SCOPED_TRACE(space ? "Space" : "second Right");
        currentPage = 0;
        Start(0, FORWARD);
        BookAt(300);
        if (space) {
            turnState = TURN_NONE;
        } else {
            TurnForward();
        }
        std::vector<FbQuad> want;
        ExpectFlat(want, 2, 20, 25);
        ExpectFlat(want, 3, 320, 25);
        ExpectSameQuads(BookAt(301), want);
    }
}

// A turn started again right after one ended in the same direction (before a
// frame saw the rest) is animated from its start, not ended at once.
TEST_F(DrawBookTest, ATurnRightAfterTheLastOneEndedIsAnimated) {
    Start(0, FORWARD);
    BookAt(1000);
    ASSERT_EQ(turnState, TURN_NONE);
    TurnForward();  // 2 -> 4, in the same direction as the turn just ended
    ASSERT_EQ(turnState, TURN_FORWARD);
    base_ += 1001 * kTicksPerMs;
    EXPECT_EQ(BookAt(0).size(), 1u + 512u);  // page 2 flat and the leaf
    EXPECT_EQ(turnState, TURN_FORWARD);
    EXPECT_EQ(BookAt(250).size(), 1u + 512u);
    EXPECT_EQ(turnState, TURN_FORWARD);
}

// With back faces culled, the leaf shows its front page while it lies on the
// right half and its back page once it has passed the middle.
TEST_F(DrawBookTest, EachSideOfTheLeafShowsItsOwnPage) {
    glEnable(GL_CULL_FACE);
    Start(0, FORWARD);
    std::vector<FbQuad> quads = BookAt(250);
    ASSERT_EQ(quads.size(), 2u + 256u);
    EXPECT_FLOAT_EQ(quads.back()[2].t, PageHeight(1) / 512.0f);  // page 1, the front
    quads = BookAt(750);
    ASSERT_EQ(quads.size(), 2u + 256u);
    EXPECT_FLOAT_EQ(quads.back()[2].t, PageHeight(2) / 512.0f);  // page 2, the back
}

// ---------------------------------------------------------------------------
// Whole frames with the shipped pictures
// ---------------------------------------------------------------------------

class FrameTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(InitScene(false));
        for (int id : {112, 113, 114}) {
            RgbImage* image = LoadImageRgb(nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, id, "PNG");
            ASSERT_NE(image, nullptr);
            pictures_.push_back(image);
        }
    }
    void TearDown() override {
        for (RgbImage* image : pictures_) FreeRgbImage(image);
        GlTest::TearDown();
    }
    static Rgb Pixel(const RgbImage* image, int x, int y) {
        const unsigned char* p = &image->pixels[(static_cast<size_t>(y) * image->width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
    // What the resting spread at 0 shows at (x, y): page 0, page 1 or the border.
    Rgb RestingSpread(int x, int y) const {
        if (y >= 25 && y <= 454 && x >= 20 && x <= 319) return Pixel(pictures_[1], x - 20, y - 25);
        if (y >= 25 && y <= 454 && x >= 320 && x <= 619) return Pixel(pictures_[2], x - 320, y - 25);
        return Pixel(pictures_[0], x, y);
    }
    Frame Render() {
        RenderFrame();
        return ReadFrame();
    }

    std::vector<RgbImage*> pictures_;  // border, page 0, page 1
};

TEST_F(FrameTest, RestingSpreadCoversItsRectanglesOnTheBorder) {
    const Frame frame = Render();
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Rgb want = RestingSpread(x, y);
            if (!Near(frame.At(x, y), want, 2) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << ToString(frame.At(x, y)) << ", want "
                              << ToString(want);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The first frame of a forward turn shows the leaf flat where the old right
// page lay, over the new right page and leaning with the book: the frame is the
// resting spread's frame again, upright and tilted.
TEST_F(FrameTest, TheFirstFrameOfATurnLooksLikeTheSpreadItLeaves) {
    for (bool tilt : {false, true}) {
        SCOPED_TRACE(tilt ? "tilted" : "upright");
        currentPage = 0;
        turnState = lastTurnState = TURN_NONE;
        tilted = tilt;
        const Frame resting = Render();
        TurnForward();  // 0 -> 2; the clock stands still, so the leaf stays at its start
        const Frame first = Render();
        ASSERT_EQ(turnState, TURN_FORWARD);
        ASSERT_EQ(first.rgb.size(), resting.rgb.size());
        int wrong = 0;
        for (int y = 0; y < first.height; ++y) {
            for (int x = 0; x < first.width; ++x) {
                if (!Near(first.At(x, y), resting.At(x, y), 6) && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << ToString(first.At(x, y))
                                  << ", at rest it was " << ToString(resting.At(x, y));
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Tilted, the border stays as it was and the book leans back about the
// scene's lower edge: its top comes down (to about y 378 at the page tops)
// and narrows toward the middle.
TEST_F(FrameTest, TiltedBookLeansBackOnAnUnchangedBorder) {
    const Frame flat = Render();
    tilted = true;
    const Frame leaning = Render();

    // Away from the book the two frames agree exactly.
    for (int y = 0; y < 480; y += 3) {
        for (int x = 0; x < 640; x += 3) {
            if (x >= 15 && x <= 625 && y >= 15 && y <= 460) continue;
            ASSERT_PRED3(Near, leaning.At(x, y), flat.At(x, y), 0) << "at (" << x << ", " << y << ")";
        }
    }
    // Where a page top was, the border shows now; the page still lies lower down.
    auto projectY = [](double sceneY) {
        const double c = std::cos(3.14159265358979 / 6), s = std::sin(3.14159265358979 / 6);
        return 240 + 1920 * (sceneY * c - 240) / (1920 + sceneY * s);
    };
    const int top = static_cast<int>(projectY(455));  // about 377.7
    EXPECT_NEAR(projectY(455), 377.7, 0.1);
    for (int x : {200, 250, 400, 450}) {
        SCOPED_TRACE("column " + std::to_string(x));
        ASSERT_FALSE(Near(flat.At(x, top + 3), Pixel(pictures_[0], x, top + 3), 2)) << "no page there untilted";
        EXPECT_PRED3(Near, leaning.At(x, top + 3), Pixel(pictures_[0], x, top + 3), 2);  // border now
        EXPECT_FALSE(Near(leaning.At(x, top - 60), Pixel(pictures_[0], x, top - 60), 2)) << "no page under the top";
    }
}

}  // namespace
