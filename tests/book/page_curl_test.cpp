// The curled page: the mesh DrawCurled sends, read back through feedback mode.
#include <algorithm>
#include <cmath>

#include "book/tiled_texture.h"
#include "book_test_support.h"
#include "platform/gl.h"

namespace {

class PageCurlTest : public GlTest {
protected:
    void LoadPicture(int width, int height) {
        table_.Add(600, width, height, [](int x, int y) { return Pattern(3, x, y); });
        table_.Install();
        ASSERT_TRUE(picture_.Load(nullptr, 600, "PNG"));
    }
    void TearDown() override {
        picture_.Release();
        GlTest::TearDown();
    }
    std::vector<FbQuad> Curled(float curl, bool mirror, bool shift) {
        return CaptureQuads([&] { picture_.DrawCurled(curl, mirror, shift); });
    }

    PictureTable table_;
    TiledTexture picture_;
};

// The drawn position of picture point (x, y), worked out here in double
// precision from the bend: angle pi x / W on a radius W / pi, blended with the
// flat position by curl; with shift the sheet moves right by W curl (1 - 2/pi).
FbVertex Expected(double x, double y, int width, double curl, bool mirror, bool shift) {
    const double pi = 3.14159265358979;
    const double w = width, radius = w / pi, theta = pi * x / w;
    const double sigma = mirror ? -1 : 1;
    const double dx = shift ? w * curl * (1 - 2 / pi) : 0;
    return FbVertex{float(curl * radius * (1 - std::cos(theta)) + (1 - curl) * x + dx), float(y),
                    float(curl * sigma * radius * std::sin(theta)), 0, 0};
}

struct MeshCase {
    const char* name;
    int width, height;
    float curl;
    bool mirror, shift;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

const MeshCase kMeshCases[] = {
    {"flat_300x430", 300, 430, 0.0f, false, false},
    {"half_cylinder_300x430", 300, 430, 1.0f, false, false},
    {"half_cylinder_mirrored", 300, 430, 1.0f, true, false},
    {"three_quarters_shifted", 300, 430, 0.75f, false, true},
    {"three_quarters_mirrored_shifted", 300, 430, 0.75f, true, true},
    {"two_tile_columns_640x480", 640, 480, 0.6f, false, false},
    {"two_by_two_tiles_mirrored", 700, 600, 0.4f, true, true},
};

class CurlMesh : public PageCurlTest, public ::testing::WithParamInterface<MeshCase> {};

// Every cell of every tile: 16 x 16 per tile, tile columns outer and rows
// inner, cell columns outer and rows inner; positions on the bend and the
// covered part of the texture, counter-clockwise seen from +z.
TEST_P(CurlMesh, CellsFollowTheBend) {
    const MeshCase& c = GetParam();
    LoadPicture(c.width, c.height);
    const std::vector<FbQuad> quads = Curled(c.curl, c.mirror, c.shift);
    ASSERT_EQ(quads.size(), size_t(256 * picture_.tilesX * picture_.tilesY));

    size_t k = 0;
    int bad = 0;
    for (int tx = 0; tx < picture_.tilesX; ++tx) {
        for (int ty = 0; ty < picture_.tilesY; ++ty) {
            const double w = picture_.ColumnExtent(tx), h = picture_.RowExtent(ty);
            for (int a = 0; a < 16; ++a) {
                for (int b = 0; b < 16; ++b, ++k) {
                    const double xs[2] = {512.0 * tx + w * a / 16, 512.0 * tx + w * (a + 1) / 16};
                    const double ys[2] = {512.0 * ty + h * b / 16, 512.0 * ty + h * (b + 1) / 16};
                    const double ss[2] = {w / 512 * a / 16, w / 512 * (a + 1) / 16};
                    const double ts[2] = {h / 512 * b / 16, h / 512 * (b + 1) / 16};
                    const int corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                    for (int v = 0; v < 4 && bad < 10; ++v) {
                        const FbVertex want = Expected(xs[corner[v][0]], ys[corner[v][1]], c.width, c.curl, c.mirror,
                                                       c.shift);
                        const FbVertex& got = quads[k][v];
                        const bool ok = std::fabs(got.x - want.x) < 2e-3 && std::fabs(got.y - want.y) < 2e-3 &&
                                        std::fabs(got.z - want.z) < 5e-3 &&
                                        got.s == float(ss[corner[v][0]]) && got.t == float(ts[corner[v][1]]);
                        if (!ok) {
                            ++bad;
                            ADD_FAILURE() << "tile (" << tx << ", " << ty << ") cell (" << a << ", " << b
                                          << ") vertex " << v + 1 << ": got (" << got.x << ", " << got.y << ", "
                                          << got.z << ") st (" << got.s << ", " << got.t << "), want (" << want.x
                                          << ", " << want.y << ", " << want.z << ") st (" << ss[corner[v][0]] << ", "
                                          << ts[corner[v][1]] << ")";
                        }
                    }
                    if (SignedArea(quads[k]) <= 0 && bad < 10) {
                        ++bad;
                        ADD_FAILURE() << "cell " << k << " is not counter-clockwise seen from +z";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, CurlMesh, ::testing::ValuesIn(kMeshCases),
                         [](const ::testing::TestParamInfo<MeshCase>& info) { return info.param.name; });

struct EdgeCase {
    const char* name;
    float curl;
    bool mirror, shift;
    double leftX, rightX, middleZ;  // for a 300-wide page
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// The figures a caller relies on, for a 300-wide page.
const EdgeCase kEdgeCases[] = {
    {"flat", 0.0f, false, false, 0.0, 300.0, 0.0},
    {"curl_1", 1.0f, false, false, 0.0, 190.9859, 95.4930},
    {"curl_1_mirror", 1.0f, true, false, 0.0, 190.9859, -95.4930},
    {"curl_1_shift", 1.0f, false, true, 109.0141, 300.0, 95.4930},
    {"curl_075", 0.75f, false, false, 0.0, 218.2394, 71.6197},
    {"curl_075_shift", 0.75f, false, true, 81.7606, 300.0, 71.6197},
    {"curl_075_mirror_shift", 0.75f, true, true, 81.7606, 300.0, -71.6197},
};

class CurlEdges : public PageCurlTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(CurlEdges, EdgesStayInThePlaneAndTheMiddleBulges) {
    const EdgeCase& c = GetParam();
    LoadPicture(300, 430);
    const std::vector<FbQuad> quads = Curled(c.curl, c.mirror, c.shift);
    ASSERT_EQ(quads.size(), 256u);
    float minY = 1e9f, maxY = -1e9f;
    for (const FbQuad& q : quads) {
        for (const FbVertex& v : q) {
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
            if (v.s == 0.0f) {  // the left edge
                EXPECT_NEAR(v.x, c.leftX, 2e-3);
                EXPECT_NEAR(v.z, 0.0, 5e-3);
            }
            if (v.s == 300 / 512.0f) {  // the right edge
                EXPECT_NEAR(v.x, c.rightX, 2e-3);
                EXPECT_NEAR(v.z, 0.0, 5e-3);
            }
            if (v.s == 150 / 512.0f) {  // the middle column
                EXPECT_NEAR(v.z, c.middleZ, 5e-3);
            }
        }
    }
    EXPECT_FLOAT_EQ(minY, 0.0f);
    EXPECT_FLOAT_EQ(maxY, 430.0f);
}

INSTANTIATE_TEST_SUITE_P(Page300, CurlEdges, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

// What reaches the screen: each tile of a picture of two by two tiles, curled,
// shows its own texture. Every tile is one solid colour; the frame is read
// where the middle of each tile lands on the bend.
TEST_F(PageCurlTest, EachTileOfACurledPictureShowsItsOwnTexture) {
    const Rgb colours[2][2] = {{{200, 40, 40}, {40, 200, 40}},     // lower row: left, right
                               {{40, 40, 200}, {200, 200, 40}}};  // upper row
    table_.Add(600, 600, 600, [&colours](int x, int y) { return colours[y / 512][x / 512]; });
    table_.Install();
    ASSERT_TRUE(picture_.Load(nullptr, 600, "PNG"));
    ASSERT_EQ(picture_.tilesX, 2);
    ASSERT_EQ(picture_.tilesY, 2);

    // 600 x 600 units on 480 x 480 pixels.
    const double scale = 480.0 / 600.0;
    glViewport(0, 0, 480, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 600, 0, 600, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "mirrored" : "not mirrored");
        glClear(GL_COLOR_BUFFER_BIT);
        picture_.DrawCurled(0.75f, mirror, false);
        const Frame frame = ReadFrame();
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                const double x = 512 * column + picture_.ColumnExtent(column) / 2.0;
                const double y = 512 * row + picture_.RowExtent(row) / 2.0;
                const FbVertex at = Expected(x, y, 600, 0.75, mirror, false);
                const int px = static_cast<int>(at.x * scale), py = static_cast<int>(at.y * scale);
                EXPECT_PRED3(Near, frame.At(px, py), colours[row][column], 3)
                    << "tile (" << column << ", " << row << ") at pixel (" << px << ", " << py << ") shows "
                    << ToString(frame.At(px, py));
            }
        }
    }
}

// Curl 0 lies exactly where DrawFlat(0, 0) puts the picture: the union of the
// cells is the flat quad, cut 18.75 x 26.875 with texture steps 300/8192, 430/8192.
TEST_F(PageCurlTest, CurlZeroIsTheFlatPictureCutIntoCells) {
    LoadPicture(300, 430);
    const std::vector<FbQuad> flat = CaptureQuads([&] { picture_.DrawFlat(0, 0); });
    const std::vector<FbQuad> cells = Curled(0.0f, false, false);
    ASSERT_EQ(flat.size(), 1u);
    ASSERT_EQ(cells.size(), 256u);
    EXPECT_FLOAT_EQ(cells.front()[0].x, flat[0][0].x);
    EXPECT_FLOAT_EQ(cells.front()[0].y, flat[0][0].y);
    EXPECT_FLOAT_EQ(cells.back()[2].x, flat[0][2].x);
    EXPECT_FLOAT_EQ(cells.back()[2].y, flat[0][2].y);
    EXPECT_FLOAT_EQ(cells.back()[2].s, flat[0][2].s);
    EXPECT_FLOAT_EQ(cells.back()[2].t, flat[0][2].t);
    EXPECT_FLOAT_EQ(cells[0][1].x - cells[0][0].x, 18.75f);
    EXPECT_FLOAT_EQ(cells[0][3].y - cells[0][0].y, 26.875f);
    EXPECT_FLOAT_EQ(cells[0][1].s, 300 / 8192.0f);
    EXPECT_FLOAT_EQ(cells[0][3].t, 430 / 8192.0f);
    double area = 0;
    for (const FbQuad& q : cells) {
        area += SignedArea(q);
        for (const FbVertex& v : q) EXPECT_NEAR(v.z, 0.0, 1e-3);
    }
    EXPECT_NEAR(area, 300.0 * 430.0, 1e-2);
}

// A picture of two tile columns bends as one sheet: the second tile's first
// cell starts where the first tile's last cell ends (angle 512 pi / 640), and
// its cells are 8 units across.
TEST_F(PageCurlTest, TwoTilesBendAsOneSheet) {
    LoadPicture(640, 480);
    const std::vector<FbQuad> quads = Curled(0.75f, false, false);
    ASSERT_EQ(quads.size(), 512u);
    const FbQuad& lastOfFirst = quads[255];  // cell column 15, row 15 of tile 0
    const FbQuad& firstOfSecond = quads[256];  // cell column 0, row 0 of tile 1
    const FbVertex seam = Expected(512, 0, 640, 0.75, false, false);
    EXPECT_NEAR(firstOfSecond[0].x, seam.x, 2e-3);
    EXPECT_NEAR(firstOfSecond[0].z, seam.z, 5e-3);
    EXPECT_FLOAT_EQ(firstOfSecond[0].x, quads[15 * 16][1].x);  // same seam point in both tiles
    EXPECT_FLOAT_EQ(firstOfSecond[0].z, quads[15 * 16][1].z);
    EXPECT_FLOAT_EQ(lastOfFirst[2].x, quads[256 + 15][3].x);
    EXPECT_FLOAT_EQ(firstOfSecond[0].s, 0.0f);
    EXPECT_FLOAT_EQ(firstOfSecond[1].s, 128 / 512.0f / 16);
    // Flat again, the second tile's cells are 8 units wide.
    const std::vector<FbQuad> flat = Curled(0.0f, false, false);
    EXPECT_FLOAT_EQ(flat[256][1].x - flat[256][0].x, 8.0f);
    EXPECT_FLOAT_EQ(flat[256][0].x, 512.0f);
}

// Mirror changes only the sign of z.
TEST_F(PageCurlTest, MirrorFlipsOnlyZ) {
    LoadPicture(300, 430);
    const std::vector<FbQuad> plain = Curled(0.5f, false, false);
    const std::vector<FbQuad> mirrored = Curled(0.5f, true, false);
    ASSERT_EQ(plain.size(), mirrored.size());
    for (size_t k = 0; k < plain.size(); ++k) {
        for (int v = 0; v < 4; ++v) {
            ASSERT_EQ(plain[k][v].x, mirrored[k][v].x);
            ASSERT_EQ(plain[k][v].y, mirrored[k][v].y);
            ASSERT_EQ(plain[k][v].s, mirrored[k][v].s);
            ASSERT_EQ(plain[k][v].t, mirrored[k][v].t);
            ASSERT_NEAR(plain[k][v].z, -mirrored[k][v].z, 1e-3);
        }
    }
}

// The shift stays on the matrix after the call (the caller saves it); an
// empty picture draws nothing and leaves the matrix alone, shift or not.
TEST_F(PageCurlTest, ShiftStaysOnTheMatrixButNotForAnEmptyPicture) {
    GLfloat matrix[16];
    TiledTexture empty;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_TRUE(CaptureQuads([&] { empty.DrawCurled(0.75f, true, true); }).empty());
    empty.DrawCurled(0.75f, false, true);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    EXPECT_FLOAT_EQ(matrix[12], 0.0f);

    LoadPicture(300, 430);
    glLoadIdentity();
    picture_.DrawCurled(0.75f, false, true);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    EXPECT_NEAR(matrix[12], 300 * 0.75 * (1 - 2 / 3.14159265358979), 1e-3);
    EXPECT_FLOAT_EQ(matrix[13], 0.0f);
    glLoadIdentity();
}

}  // namespace
