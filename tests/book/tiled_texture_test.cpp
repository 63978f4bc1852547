// Tiled textures: what is uploaded into each tile, and what DrawFlat sends.
#include <cstdint>
#include <cstring>
#include <new>

#include "book/tiled_texture.h"
#include "book_test_support.h"
#include "platform/gl.h"

// Set by a test: the next array of exactly this many bytes asked for without
// exceptions (a picture's texture names) cannot be had. Everything else is
// the ordinary allocation.
std::size_t failNothrowArrayOf = 0;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (failNothrowArrayOf != 0 && size == failNothrowArrayOf) {
        failNothrowArrayOf = 0;
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

class TiledTextureTest : public GlTest {
protected:
    // Loads a picture of width x height, Pattern(7, x, y), from resource 500.
    void LoadPicture(TiledTexture& picture, int width, int height) {
        table_.Add(500, width, height, [](int x, int y) { return Pattern(7, x, y); });
        table_.Install();
        ASSERT_TRUE(picture.Load(nullptr, 500, "PNG"));
    }

    // The 512 x 512 texels of one tile texture, row 0 first (t = 0).
    std::vector<unsigned char> Texels(GLuint name) {
        std::vector<unsigned char> texels(512 * 512 * 3);
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    PictureTable table_;
    TiledTexture picture_;

    void TearDown() override {
        picture_.Release();
        GlTest::TearDown();
    }
};

struct TileCase {
    const char* name;
    int width, height;
    int tilesX, tilesY;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const TileCase& c, std::ostream* os) { *os << c.name; }

const TileCase kTileCases[] = {
    {"page_300x430", 300, 430, 1, 1},
    {"border_640x480", 640, 480, 2, 1},
    {"square_1024x1024", 1024, 1024, 2, 2},
    {"one_past_a_tile_513x20", 513, 20, 2, 1},
};

class TileUpload : public TiledTextureTest, public ::testing::WithParamInterface<TileCase> {};

// Every texel of every tile: the picture pixel it stands for, or black outside
// the picture; rows bottom-up (t = 0 is the tile's lowest picture row).
TEST_P(TileUpload, TexelsHoldTheirPicturePixelsAndBlackOutside) {
    const TileCase& c = GetParam();
    LoadPicture(picture_, c.width, c.height);
    // Mesa takes forms WebGL refuses; none of its errors may be left either.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_EQ(picture_.tilesX, c.tilesX);
    ASSERT_EQ(picture_.tilesY, c.tilesY);
    EXPECT_EQ(picture_.width, c.width);
    EXPECT_EQ(picture_.height, c.height);
    ASSERT_NE(picture_.textures, nullptr);

    for (int i = 0; i < c.tilesY; ++i) {
        for (int j = 0; j < c.tilesX; ++j) {
            const GLuint name = picture_.textures[i * c.tilesX + j];
            ASSERT_TRUE(glIsTexture(name));
            glBindTexture(GL_TEXTURE_2D, name);
            GLint w = 0, h = 0, format = 0, wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
            EXPECT_EQ(w, 512);
            EXPECT_EQ(h, 512);
            // The forms WebGL accepts too: the format by name (WebGL refuses the
            // component count 3) and edge clamping (it refuses GL_CLAMP).
            EXPECT_EQ(format, GL_RGB);
            EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
            EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
            EXPECT_EQ(minFilter, GL_LINEAR);  // no mipmaps are made
            EXPECT_EQ(magFilter, GL_LINEAR);

            const std::vector<unsigned char> texels = Texels(name);
            int wrong = 0;
            for (int r = 0; r < 512 && wrong < 5; ++r) {
                for (int q = 0; q < 512 && wrong < 5; ++q) {
                    const int px = 512 * j + q, py = 512 * i + r;
                    const Rgb want = (px < c.width && py < c.height) ? Pattern(7, px, py) : Rgb{0, 0, 0};
                    const unsigned char* got = &texels[(static_cast<size_t>(r) * 512 + q) * 3];
                    if (got[0] != want.r || got[1] != want.g || got[2] != want.b) {
                        ADD_FAILURE() << "tile (" << j << ", " << i << ") texel (" << q << ", " << r << ") is "
                                      << ToString(Rgb{got[0], got[1], got[2]}) << ", want " << ToString(want);
                        ++wrong;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, TileUpload, ::testing::ValuesIn(kTileCases),
                         [](const ::testing::TestParamInfo<TileCase>& info) { return info.param.name; });

struct FlatQuad {
    int x0, y0, x1, y1;
    float s1, t1;
};

struct FlatCase {
    const char* name;
    int width, height, x, y;
    std::vector<FlatQuad> quads;  // in drawing order
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const FlatCase& c, std::ostream* os) { *os << c.name; }

class FlatDrawing : public TiledTextureTest, public ::testing::WithParamInterface<FlatCase> {};

// One quad per tile, in tile order (rows from the bottom, columns from the
// left), mapping exactly the covered part of each texture, counter-clockwise.
TEST_P(FlatDrawing, OneQuadPerTileOverTheCoveredPart) {
    const FlatCase& c = GetParam();
    LoadPicture(picture_, c.width, c.height);
    const std::vector<FbQuad> quads = CaptureQuads([&] { picture_.DrawFlat(c.x, c.y); });
    ASSERT_EQ(quads.size(), c.quads.size());
    for (size_t k = 0; k < quads.size(); ++k) {
        SCOPED_TRACE("quad " + std::to_string(k));
        const FlatQuad& e = c.quads[k];
        const float want[4][4] = {{float(e.x0), float(e.y0), 0, 0},
                                  {float(e.x1), float(e.y0), e.s1, 0},
                                  {float(e.x1), float(e.y1), e.s1, e.t1},
                                  {float(e.x0), float(e.y1), 0, e.t1}};
        for (int v = 0; v < 4; ++v) {
            EXPECT_FLOAT_EQ(quads[k][v].x, want[v][0]) << "vertex " << v + 1;
            EXPECT_FLOAT_EQ(quads[k][v].y, want[v][1]) << "vertex " << v + 1;
            EXPECT_NEAR(quads[k][v].z, 0.0f, 1e-3) << "vertex " << v + 1;
            EXPECT_FLOAT_EQ(quads[k][v].s, want[v][2]) << "vertex " << v + 1;
            EXPECT_FLOAT_EQ(quads[k][v].t, want[v][3]) << "vertex " << v + 1;
        }
        EXPECT_GT(SignedArea(quads[k]), 0.0) << "not counter-clockwise seen from +z";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FlatDrawing,
    ::testing::Values(
        FlatCase{"page_at_20_25", 300, 430, 20, 25, {{20, 25, 320, 455, 300 / 512.0f, 430 / 512.0f}}},
        FlatCase{"border_two_tiles", 640, 480, 0, 0,
                 {{0, 0, 512, 480, 1.0f, 480 / 512.0f}, {512, 0, 640, 480, 128 / 512.0f, 480 / 512.0f}}},
        FlatCase{"square_2x2_lower_left_first",
                 1024,
                 1024,
                 3,
                 4,
                 {{3, 4, 515, 516, 1, 1}, {515, 4, 1027, 516, 1, 1}, {3, 516, 515, 1028, 1, 1},
                  {515, 516, 1027, 1028, 1, 1}}},
        FlatCase{"one_unit_wide_last_column", 513, 20, 0, 0,
                 {{0, 0, 512, 20, 1, 20 / 512.0f}, {512, 0, 513, 20, 1 / 512.0f, 20 / 512.0f}}}),
    [](const ::testing::TestParamInfo<FlatCase>& info) { return info.param.name; });

// What reaches the screen: the bottom row of the picture at the bottom, one
// texel per pixel, on a projection of one unit per pixel.
TEST_F(TiledTextureTest, FlatPictureShowsBottomRowAtTheBottom) {
    table_.Add(501, 40, 30, [](int, int y) { return y == 0 ? Rgb{255, 0, 0} : y == 29 ? Rgb{0, 0, 255} : Rgb{0, 255, 0}; });
    table_.Install();
    ASSERT_TRUE(picture_.Load(nullptr, 501, "PNG"));
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT);
    picture_.DrawFlat(100, 200);
    const Frame frame = ReadFrame();
    EXPECT_PRED3(Near, frame.At(120, 200), (Rgb{255, 0, 0}), 3) << ToString(frame.At(120, 200));
    EXPECT_PRED3(Near, frame.At(120, 229), (Rgb{0, 0, 255}), 3) << ToString(frame.At(120, 229));
    EXPECT_PRED3(Near, frame.At(120, 215), (Rgb{0, 255, 0}), 3);
    EXPECT_PRED3(Near, frame.At(99, 215), (Rgb{0, 0, 0}), 0);   // left of the picture
    EXPECT_PRED3(Near, frame.At(140, 215), (Rgb{0, 0, 0}), 0);  // right of it
    EXPECT_PRED3(Near, frame.At(120, 230), (Rgb{0, 0, 0}), 0);  // above it
}

// A failed load: empty, nothing drawn, sizes of the earlier picture kept, and
// the earlier textures deleted (with the earlier count) before the decoding.
TEST_F(TiledTextureTest, FailedReloadEmptiesButKeepsTheEarlierSizes) {
    LoadPicture(picture_, 1024, 600);
    const std::vector<GLuint> earlier(picture_.textures, picture_.textures + 4);
    ASSERT_TRUE(glIsTexture(earlier[3]));

    EXPECT_FALSE(picture_.Load("not there", 999, "PNG"));
    EXPECT_STREQ(picture_.sourceName, "not there");
    EXPECT_EQ(picture_.textures, nullptr);
    EXPECT_EQ(picture_.width, 1024);
    EXPECT_EQ(picture_.height, 600);
    EXPECT_EQ(picture_.tilesX, 2);
    EXPECT_EQ(picture_.tilesY, 2);
    for (GLuint name : earlier) EXPECT_FALSE(glIsTexture(name)) << "texture " << name << " survived";

    EXPECT_TRUE(CaptureQuads([&] { picture_.DrawFlat(0, 0); }).empty());
    picture_.Release();  // nothing to release: must not touch anything
    EXPECT_EQ(picture_.textures, nullptr);
}

// Out of memory for the new picture's names: a failed load like any other,
// the sizes of the earlier picture kept.
TEST_F(TiledTextureTest, AReloadWithoutMemoryForItsNamesKeepsTheEarlierSizes) {
    LoadPicture(picture_, 1024, 600);
    table_.Add(501, 300, 430, [](int x, int y) { return Pattern(3, x, y); });
    table_.Install();
    failNothrowArrayOf = sizeof(std::uint32_t);  // the one name of a 300 x 430 page
    EXPECT_FALSE(picture_.Load(nullptr, 501, "PNG"));
    EXPECT_EQ(failNothrowArrayOf, 0u) << "the names were never asked for";
    failNothrowArrayOf = 0;
    EXPECT_EQ(picture_.textures, nullptr);
    EXPECT_EQ(picture_.width, 1024);
    EXPECT_EQ(picture_.height, 600);
    EXPECT_EQ(picture_.tilesX, 2);
    EXPECT_EQ(picture_.tilesY, 2);
    EXPECT_TRUE(CaptureQuads([&] { picture_.DrawFlat(0, 0); }).empty());
    // With memory again the page loads.
    ASSERT_TRUE(picture_.Load(nullptr, 501, "PNG"));
    EXPECT_EQ(picture_.width, 300);
    EXPECT_EQ(picture_.tilesX, 1);
}

TEST_F(TiledTextureTest, ReleaseDeletesEveryNameOnceAndTwiceIsHarmless) {
    LoadPicture(picture_, 640, 480);
    const GLuint a = picture_.textures[0], b = picture_.textures[1];
    picture_.Release();
    EXPECT_FALSE(glIsTexture(a));
    EXPECT_FALSE(glIsTexture(b));
    EXPECT_EQ(picture_.textures, nullptr);
    EXPECT_EQ(picture_.tilesX, 2);  // the sizes stay
    EXPECT_EQ(picture_.width, 640);

    // A second release must not reach names made since (they may reuse a and b).
    GLuint others[2] = {0, 0};
    glGenTextures(2, others);
    for (GLuint name : others) glBindTexture(GL_TEXTURE_2D, name);
    picture_.Release();
    EXPECT_TRUE(glIsTexture(others[0]));
    EXPECT_TRUE(glIsTexture(others[1]));
    glDeleteTextures(2, others);
}

// Bad input: a resource that is not a picture, and an unknown type.
TEST_F(TiledTextureTest, UndecodableResourcesLeaveTheObjectEmpty) {
    table_.AddBytes(502, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    table_.Install();
    EXPECT_FALSE(picture_.Load(nullptr, 502, "PNG"));
    EXPECT_EQ(picture_.textures, nullptr);
    EXPECT_FALSE(picture_.Load(nullptr, 502, "GIF"));
    EXPECT_EQ(picture_.textures, nullptr);
    EXPECT_TRUE(CaptureQuads([&] { picture_.DrawFlat(0, 0); }).empty());
}

}  // namespace
