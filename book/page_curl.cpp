// page_curl.cpp - a picture drawn bent toward a half cylinder, for the turning leaf.
//
// A picture point (x, y) has the bend angle theta = pi x / W (W the picture's
// width), so the whole width wraps, unstretched, onto a half circle of radius
// R = W / pi. The drawn point is the blend of the flat and the bent positions:
//   X = curl R (1 - cos theta) + (1 - curl) x,   Y = y,   Z = curl sigma R sin theta
// with sigma -1 for mirror. The left edge stays on the local y axis; with shift
// the whole sheet first moves right by what the curl takes off its projected
// width, W curl (1 - 2/pi), so that the right edge stays put instead.
#include <cmath>

#include "book/tiled_texture.h"
#include "platform/gl.h"

namespace {

const int kCells = 16;                    // cells per tile edge
const float kPi = 3.1415927f;             // single-precision constants of the bend
const float kInvPi = 0.31830987f;
const float kOneMinusTwoOverPi = 0.36338022f;
const float kTexel = 0.001953125f;        // 1/512

}  // namespace

void TiledTexture::DrawCurled(float curl, bool mirror, bool shift) {
    if (textures == nullptr) return;  // an empty picture draws nothing and moves nothing
    if (shift) glTranslatef(static_cast<float>(width) * curl * kOneMinusTwoOverPi, 0.0f, 0.0f);

    const double sigma = mirror ? -1.0 : 1.0;
    const double w = static_cast<double>(width);
    const double radius = w * static_cast<double>(kInvPi);
    const double flatPart = 1.0 - static_cast<double>(curl);

    // X and Z depend on x alone: one sine and one cosine per cell column edge,
    // shared by the 17 rows of vertices of that column.
    float columnX[kCells + 1];
    float columnZ[kCells + 1];
    float columnS[kCells + 1];

    for (int tx = 0; tx < tilesX; ++tx) {
        const int cw = ColumnExtent(tx);
        const float sExtent = static_cast<float>(cw) * kTexel;
        for (int a = 0; a <= kCells; ++a) {
            const float fraction = static_cast<float>(a) / kCells;  // exact
            const float x = static_cast<float>(TILE_SIZE * tx) + static_cast<float>(cw) * fraction;
            const double theta = static_cast<double>(kPi) * static_cast<double>(x) / w;
            columnX[a] = static_cast<float>(curl * radius * (1.0 - std::cos(theta)) + flatPart * x);
            columnZ[a] = static_cast<float>(curl * sigma * radius * std::sin(theta));
            columnS[a] = sExtent * fraction;
        }
        for (int ty = 0; ty < tilesY; ++ty) {
            const int ch = RowExtent(ty);
            const float tExtent = static_cast<float>(ch) * kTexel;
            glBindTexture(GL_TEXTURE_2D, textures[ty * tilesX + tx]);
            glBegin(GL_QUADS);
            for (int a = 0; a < kCells; ++a) {
                for (int b = 0; b < kCells; ++b) {
                    const float b0 = static_cast<float>(b) / kCells;
                    const float b1 = static_cast<float>(b + 1) / kCells;
                    const float y0 = static_cast<float>(TILE_SIZE * ty) + static_cast<float>(ch) * b0;
                    const float y1 = static_cast<float>(TILE_SIZE * ty) + static_cast<float>(ch) * b1;
                    const float t0 = tExtent * b0;
                    const float t1 = tExtent * b1;
                    // X grows with x for every curl from 0 to 1, so the cell stays
                    // counter-clockwise seen from +z, mirrored or not.
                    glTexCoord2f(columnS[a], t0);
                    glVertex3f(columnX[a], y0, columnZ[a]);
                    glTexCoord2f(columnS[a + 1], t0);
                    glVertex3f(columnX[a + 1], y0, columnZ[a + 1]);
                    glTexCoord2f(columnS[a + 1], t1);
                    glVertex3f(columnX[a + 1], y1, columnZ[a + 1]);
                    glTexCoord2f(columnS[a], t1);
                    glVertex3f(columnX[a], y1, columnZ[a]);
                }
            }
            glEnd();
        }
    }
}
