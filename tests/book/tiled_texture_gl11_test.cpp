// Tiled textures on an OpenGL that has only version 1.1 (Windows' own software
// renderer): it refuses GL_CLAMP_TO_EDGE, so the tiles keep GL_CLAMP rather
// than the default GL_REPEAT, and the refusal leaves no error behind.
//
// This program puts its own glTexParameteri before Mesa's: it refuses the
// edge clamp as such a renderer does (by handing Mesa a wrap mode Mesa refuses
// too, so the error is Mesa's own GL_INVALID_ENUM) and passes every other call on.
#include <dlfcn.h>

#include "book/tiled_texture.h"
#include "book_test_support.h"
#include "platform/gl.h"

namespace {

bool refuseEdgeClamp = false;
int refused = 0;

}  // namespace

extern "C" GLAPI void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param) {
    using Real = void (*)(GLenum, GLenum, GLint);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glTexParameteri"));
    const bool wrap = pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T;
    if (refuseEdgeClamp && wrap && param == GL_CLAMP_TO_EDGE) {
        ++refused;
        param = 0x7FFF;  // no wrap mode: GL_INVALID_ENUM, the texture unchanged
    }
    real(target, pname, param);
}

namespace {

class OpenGl11 : public GlTest {
protected:
    void TearDown() override {
        picture_.Release();
        refuseEdgeClamp = false;
        GlTest::TearDown();
    }
    PictureTable table_;
    TiledTexture picture_;
};

TEST_F(OpenGl11, TilesKeepPlainClampWhereTheEdgeClampIsRefused) {
    table_.Add(500, 640, 480, [](int x, int y) { return Pattern(3, x, y); });
    table_.Install();
    refuseEdgeClamp = true;
    ASSERT_TRUE(picture_.Load(nullptr, 500, "PNG"));
    EXPECT_GT(refused, 0) << "the edge clamp was never asked for";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the refusal's error was left behind";
    ASSERT_EQ(picture_.tilesX * picture_.tilesY, 2);
    for (int k = 0; k < 2; ++k) {
        glBindTexture(GL_TEXTURE_2D, picture_.textures[k]);
        GLint wrapS = 0, wrapT = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        EXPECT_EQ(wrapS, GL_CLAMP) << "tile " << k;
        EXPECT_EQ(wrapT, GL_CLAMP) << "tile " << k;
    }
}

// The same program with the edge clamp accepted: the stand-in itself changes nothing.
TEST_F(OpenGl11, WhereTheEdgeClampIsTakenTheTilesHaveIt) {
    table_.Add(500, 300, 200, [](int x, int y) { return Pattern(3, x, y); });
    table_.Install();
    ASSERT_TRUE(picture_.Load(nullptr, 500, "PNG"));
    glBindTexture(GL_TEXTURE_2D, picture_.textures[0]);
    GLint wrapS = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
