// book_test_support.h - what the book's tests share: an offscreen Mesa context,
// pictures made in memory and served as the program's embedded resources, GL
// feedback capture of what a drawing call sends, and reading frames back.
//
// Feedback vertices come back in scene units: the capture sets an orthographic
// projection whose window coordinates equal scene x and y one to one, and
// window depth z_w = 0.5 - z / 2000 (scene z from -1000 to 1000).
#pragma once

#include <gtest/gtest.h>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "resources/resources.h"

struct OffscreenContext;

struct Rgb {
    unsigned char r, g, b;
};

// A picture generator: the colour of pixel (x from the left, y from the bottom).
using PixelFunction = std::function<Rgb(int x, int y)>;

// An 8-bit RGB PNG of width x height, encoded in memory.
std::vector<unsigned char> MakePng(int width, int height, const PixelFunction& pixel);

// A resource table of pictures made by a test. Install() puts it in place of
// the built-in one; the destructor puts the built-in one back.
class PictureTable {
public:
    ~PictureTable();
    void Add(int id, int width, int height, const PixelFunction& pixel);
    void AddBytes(int id, std::vector<unsigned char> bytes);
    void Install();

private:
    std::vector<std::vector<unsigned char>> data_;
    std::vector<int> ids_;
    std::vector<EmbeddedResource> table_;
};

// Distinct, position-dependent colours for the picture of a given "tag": a
// drawn pixel tells which picture and which texel it came from.
Rgb Pattern(int tag, int x, int y);

// One vertex as sent to OpenGL, read back through feedback mode.
struct FbVertex {
    float x, y, z;  // scene units
    float s, t;     // texture coordinates
};
using FbQuad = std::array<FbVertex, 4>;

// Runs draw() in feedback mode and returns the quads it sent, in order. Mesa
// reports a quad as the triangles (v1 v2 v4), (v2 v3 v4); they are put back
// together. The model-view matrix is the identity when draw() starts.
std::vector<FbQuad> CaptureQuads(const std::function<void()>& draw);

// Runs draw() in feedback mode with the projection, the model-view matrix and
// the viewport as they stand, and returns every vertex it sent, in window
// coordinates: x and y in pixels of the viewport, z the window depth from 0 to
// 1. Polygons cut by the edges of the view come back cut. With the card's own
// projection on a viewport of bgWidth x bgHeight, x and y of the scene plane
// are scene units.
std::vector<FbVertex> CaptureWindowVertices(const std::function<void()>& draw);

// Signed area of a quad's projection on the x-y plane (positive: counter-clockwise from +z).
double SignedArea(const FbQuad& quad);

// The frame of the current context as RGB, row 0 at the bottom.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb At(int x, int y) const;
};
Frame ReadFrame();

// True when two colours differ by at most tolerance in every channel.
bool Near(Rgb a, Rgb b, int tolerance = 3);
std::string ToString(Rgb c);

// Puts the book's globals back to their start values; the book's load errors
// are recorded from then on.
void ResetBookState();

// The texts the book's loading steps reported since ResetBookState, oldest first.
std::vector<std::string>& ReportedLoadErrors();

// A test with a current offscreen Mesa context (width x height) and the test
// double reset; afterwards the pages and the border are released and the
// globals reset.
class GlTest : public ::testing::Test {
protected:
    explicit GlTest(int width = 640, int height = 480) : width_(width), height_(height) {}
    void SetUp() override;
    void TearDown() override;

    OffscreenContext* context_ = nullptr;
    int width_, height_;
};
