// book_test_support.cpp - shared helpers of the book's tests.
#include "book_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "book/scene.h"
#include "platform/gl.h"
#include "platform/offscreen_gl.h"
#include "platform/platform_double.h"
#include "tests/png_in_memory.h"

// Builds synthetic pictures, serves them as embedded resources, and captures what drawing code
// sends to OpenGL so tests can check it as numbers. Pictures go from a pixel function through PNG
// bytes into a resource table, which takes effect only once installed. Captures run a drawing
// callback in feedback mode, then parse the returned float stream into polygons and, for scene
// captures, rejoin triangle pairs into quads. Captures and frame reads need a current GL context,
// which the fixture creates before each test and destroys afterwards, resetting the shared book
// globals at both ends.
std::vector<unsigned char> MakePng(int width, int height, const PixelFunction& pixel) {
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    // PNG rows go top first; the generator counts y from the bottom.
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            unsigned char* p = &rgb[(static_cast<size_t>(row) * width + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    std::vector<unsigned char> bytes = EncodePngRgb(width, height, rgb);
    if (bytes.empty()) ADD_FAILURE() << "libpng cannot encode a " << width << "x" << height << " picture";
    return bytes;
}

PictureTable::~PictureTable() { SetResourceTable(nullptr, 0); }

void PictureTable::Add(int id, int width, int height, const PixelFunction& pixel) {
    AddBytes(id, MakePng(width, height, pixel));
}

void PictureTable::AddBytes(int id, std::vector<unsigned char> bytes) {
    ids_.push_back(id);
    data_.push_back(std::move(bytes));
}

void PictureTable::Install() {
    table_.clear();
    // Each entry points into the buffers held by data_, so this object must outlive any use of
    // them. A picture added later is served only after another Install().
    for (size_t i = 0; i < data_.size(); ++i) {
        table_.push_back(EmbeddedResource{static_cast<std::uint16_t>(ids_[i]), "PNG", data_[i].data(), data_[i].size()});
    }
    SetResourceTable(table_.data(), table_.size());
}

// Red follows x, green follows y, and blue depends on the tag alone. Pattern(2, 10, 4) gives red
// 50 + 74 = 124, green 12 + 22 = 34 and blue 40 + 60 = 100.
Rgb Pattern(int tag, int x, int y) {
    return Rgb{static_cast<unsigned char>((x * 5 + tag * 37) & 255), static_cast<unsigned char>((y * 3 + tag * 11) & 255),
               static_cast<unsigned char>(40 + tag * 30)};
}

namespace {

// Runs draw() in feedback mode; the polygons as OpenGL sent them back, the
// window depth of each vertex mapped by depth.
std::vector<std::vector<FbVertex>> FeedbackPolygons(const std::function<void()>& draw,
                                                    float (*depth)(float windowDepth)) {
    std::vector<GLfloat> buffer(8 << 20);
    // OpenGL requires the buffer to be set before feedback mode is entered.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative value if they did
    // not fit.
    const GLint n = glRenderMode(GL_RENDER);

    std::vector<std::vector<FbVertex>> polygons;
    if (n < 0) {
        ADD_FAILURE() << "feedback buffer overflow";
        return polygons;
    }
    for (GLint i = 0; i < n;) {
        const int token = static_cast<int>(buffer[i++]);
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            return polygons;
        }
        const int count = static_cast<int>(buffer[i++]);
        std::vector<FbVertex> polygon;
        // The inner loop moves i past the vertices, so a triangle takes 2 + 3 * 12 = 38 floats and
        // the next token follows directly.
        for (int v = 0; v < count; ++v, i += 12) {
            // x y z w, r g b a, s t r q
            polygon.push_back(FbVertex{buffer[i], buffer[i + 1], depth(buffer[i + 2]), buffer[i + 8], buffer[i + 9]});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

// Undoes the depth mapping of CaptureQuads' glOrtho: window depth 0 gives z = 1000, 0.5 gives 0
// and 1 gives -1000.
float SceneDepth(float windowDepth) { return (0.5f - windowDepth) * 2000.0f; }
float WindowDepth(float windowDepth) { return windowDepth; }

}  // namespace

std::vector<FbQuad> CaptureQuads(const std::function<void()>& draw) {
    // Window coordinates = scene coordinates on a 4096 x 4096 viewport; the
    // viewport may exceed the colour buffer (feedback draws nothing).
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, 4096, 4096);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 4096, 0, 4096, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    const std::vector<std::vector<FbVertex>> polygons = FeedbackPolygons(draw, SceneDepth);

    // glPopMatrix acts on the current matrix mode, so each stack is selected before its pop. The
    // mode is left at GL_MODELVIEW.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    std::vector<FbQuad> quads;
    auto same = [](const FbVertex& a, const FbVertex& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.s == b.s && a.t == b.t;
    };
    for (size_t k = 0; k < polygons.size(); ++k) {
        const std::vector<FbVertex>& p = polygons[k];
        if (p.size() == 4) {
            quads.push_back(FbQuad{p[0], p[1], p[2], p[3]});
            continue;
        }
        if (p.size() != 3 || k + 1 >= polygons.size() || polygons[k + 1].size() != 3) {
            ADD_FAILURE() << "feedback polygon of " << p.size() << " vertices is not half a quad";
            return quads;
        }
        const std::vector<FbVertex>& q = polygons[k + 1];
        // With p = (v1 v2 v4) and q = (v2 v3 v4), the shared edge requires q[0] = p[1] and q[2] =
        // p[2]; q[1] supplies the missing v3.
        if (!same(q[0], p[1]) || !same(q[2], p[2])) {
            ADD_FAILURE() << "feedback triangles " << k << " and " << k + 1 << " do not make one quad";
            return quads;
        }
        quads.push_back(FbQuad{p[0], p[1], q[1], p[2]});
        // Skips the second triangle, already used in this quad.
        ++k;
    }
    return quads;
}

std::vector<FbVertex> CaptureWindowVertices(const std::function<void()>& draw) {
    std::vector<FbVertex> vertices;
    for (const std::vector<FbVertex>& polygon : FeedbackPolygons(draw, WindowDepth)) {
        vertices.insert(vertices.end(), polygon.begin(), polygon.end());
    }
    return vertices;
}

// Shoelace formula: corners (0,0), (2,0), (2,3), (0,3) sum to 12, giving an area of 6; the reverse
// order gives -6.
double SignedArea(const FbQuad& quad) {
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        const FbVertex& a = quad[i];
        const FbVertex& b = quad[(i + 1) % 4];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return area / 2;
}

Rgb Frame::At(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
}

Frame ReadFrame() {
    Frame frame;
    frame.rgb = OffscreenReadRgb(&frame.width, &frame.height);
    return frame;
}

bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string ToString(Rgb c) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.r, c.g, c.b);
    return text;
}

void ResetBookState() {
    bgWidth = 1024;
    bgHeight = 768;
    borderX = borderY = 0;
    pageWidth = pageHeight = leftPageX = pageY = pageCount = 0;
    currentPage = 0;
    turnState = lastTurnState = TURN_NONE;
    turnStartPending = false;
    tilted = false;
    ReportedLoadErrors().clear();
    loadErrorReporter = [](const char* text) { ReportedLoadErrors().push_back(text); };
}

std::vector<std::string>& ReportedLoadErrors() {
    static std::vector<std::string> texts;
    return texts;
}

void GlTest::SetUp() {
    platform::fake::Reset();
    ResetBookState();
    context_ = OffscreenCreate(width_, height_);
    ASSERT_NE(context_, nullptr) << "no offscreen Mesa context";
    ASSERT_TRUE(OffscreenMakeCurrent(context_));
}

void GlTest::TearDown() {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the context may be null
    // here. Pages and border are released first, while the context still exists.
    if (context_ != nullptr) {
        pages.Clear(true);
        delete[] pages.index;  // an index built over an empty list
        pages.index = nullptr;
        border.Release();
        OffscreenDestroy(context_);
        context_ = nullptr;
    }
    SetResourceTable(nullptr, 0);
    ResetBookState();
}
