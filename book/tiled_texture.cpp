// tiled_texture.cpp - pictures as grids of 512 x 512 textures: loading, flat
// drawing and release. The curled drawing lives in page_curl.cpp.
#include "book/tiled_texture.h"

#include <cstring>
#include <new>

#include "image/decode_ahead.h"
#include "image/image_loader.h"
#include "platform/gl.h"
#include "platform/platform.h"

unsigned char* uploadBuffer = nullptr;
TiledTexture border;

void ReleaseUploadBuffer() {
    delete[] uploadBuffer;
    uploadBuffer = nullptr;
}

namespace {

// Copies tile (j, i) of the picture into uploadBuffer, black outside the picture.
// Rows keep the picture's bottom-up order: buffer row r is picture row 512 i + r.
void FillUploadBuffer(const RgbImage& image, int j, int i) {
    const int x0 = TILE_SIZE * j;
    const int y0 = TILE_SIZE * i;
    const int covered = image.width - x0 < TILE_SIZE ? image.width - x0 : TILE_SIZE;
    const size_t rowBytes = static_cast<size_t>(TILE_SIZE) * 3;
    for (int r = 0; r < TILE_SIZE; ++r) {
        unsigned char* dst = uploadBuffer + static_cast<size_t>(r) * rowBytes;
        const int py = y0 + r;
        if (py >= image.height) {
            std::memset(dst, 0, rowBytes);
            continue;
        }
        const unsigned char* src = image.pixels + (static_cast<size_t>(py) * image.width + x0) * 3;
        std::memcpy(dst, src, static_cast<size_t>(covered) * 3);
        std::memset(dst + static_cast<size_t>(covered) * 3, 0, rowBytes - static_cast<size_t>(covered) * 3);
    }
}

// GL_CLAMP_TO_EDGE (OpenGL 1.2), absent from OpenGL 1.1 headers.
constexpr GLint kClampToEdge = 0x812F;

// The wrap mode of the bound tile: its edge texels repeated (GL_CLAMP_TO_EDGE).
// Sampled where a tile meets the next one (the seams cross a curled or tilted
// page), linear filtering then blends only the tile's own texels, so a seam
// does not show; a flat spread samples texel centres only and looks the same
// with any mode. Plain GL_CLAMP would blend in the black border colour there,
// and WebGL refuses it altogether (GL_INVALID_ENUM, leaving GL_REPEAT, which
// would blend in the tile's far edge). A renderer of OpenGL 1.1 alone (Windows'
// own software one) refuses GL_CLAMP_TO_EDGE the same way, and keeps
// GL_CLAMP, the nearest it has. Which one was taken is read back from the
// texture, so no version string needs reading.
void SetEdgeClamp() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClampToEdge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClampToEdge);
    GLint taken = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &taken);
    if (taken == kClampToEdge) return;
    glGetError();  // the refusal's GL_INVALID_ENUM, which is expected
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

}  // namespace

TiledTexture::~TiledTexture() {
    // The border dies at process exit, after the window and its context are gone.
    // Without a current context there is nobody to give the names back to (the
    // context took them with it), so only the name array is freed.
    if (platform::HasCurrentContext()) {
        Release();
    } else {
        delete[] textures;
        textures = nullptr;
    }
}

bool TiledTexture::Load(const char* path, int resourceId, const char* resourceType) {
    sourceName = path;
    Release();

    // A picture decoded ahead (while the card made its window) is taken as it
    // is; any other one is decoded now.
    RgbImage* image = nullptr;
    if (resourceId == 0 || !TakeDecodedAhead(resourceId, resourceType, &image)) {
        image = LoadImageRgb(path, static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), resourceId,
                             resourceType);
    }
    if (image == nullptr) return false;
    // A picture of no pixels has nothing to upload: treated like one that did not decode.
    if (image->width <= 0 || image->height <= 0 || image->pixels == nullptr) {
        FreeRgbImage(image);
        return false;
    }

    const std::int32_t newTilesX = (image->width + TILE_SIZE - 1) / TILE_SIZE;
    const std::int32_t newTilesY = (image->height + TILE_SIZE - 1) / TILE_SIZE;
    const int count = newTilesX * newTilesY;
    // Without memory for the names or the staging image the picture cannot
    // be kept: a failed load, which like any other keeps the earlier sizes.
    if (uploadBuffer == nullptr) uploadBuffer = new (std::nothrow) unsigned char[TILE_SIZE * TILE_SIZE * 3];
    textures = uploadBuffer != nullptr ? new (std::nothrow) std::uint32_t[count] : nullptr;
    if (textures == nullptr) {
        FreeRgbImage(image);
        return false;
    }
    width = image->width;
    height = image->height;
    tilesX = newTilesX;
    tilesY = newTilesY;
    glGenTextures(count, textures);

    for (int i = 0; i < tilesY; ++i) {
        for (int j = 0; j < tilesX; ++j) {
            FillUploadBuffer(*image, j, i);
            glBindTexture(GL_TEXTURE_2D, textures[i * tilesX + j]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // No mipmaps are made, so the minification filter must not ask for any.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            SetEdgeClamp();
            // Rows are 1,536 bytes, a multiple of 4: the default unpack alignment fits.
            // The internal format by name (GL_RGB), not the old component count 3,
            // which WebGL refuses (the tile would stay black there).
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, TILE_SIZE, TILE_SIZE, 0, GL_RGB, GL_UNSIGNED_BYTE, uploadBuffer);
        }
    }

    FreeRgbImage(image);
    return true;
}

void TiledTexture::DrawFlat(int x, int y) {
    if (textures == nullptr || tilesY <= 0) return;
    for (int i = 0; i < tilesY; ++i) {
        const int h = RowExtent(i);
        const float t1 = static_cast<float>(h) * 0.001953125f;
        for (int j = 0; j < tilesX; ++j) {
            const int w = ColumnExtent(j);
            const float s1 = static_cast<float>(w) * 0.001953125f;
            const int left = x + TILE_SIZE * j;
            const int bottom = y + TILE_SIZE * i;
            glBindTexture(GL_TEXTURE_2D, textures[i * tilesX + j]);
            // Counter-clockwise seen from +z: the front face, kept by the back-face culling.
            glBegin(GL_QUADS);
            glTexCoord2f(0.0f, 0.0f);
            glVertex3i(left, bottom, 0);
            glTexCoord2f(s1, 0.0f);
            glVertex3i(left + w, bottom, 0);
            glTexCoord2f(s1, t1);
            glVertex3i(left + w, bottom + h, 0);
            glTexCoord2f(0.0f, t1);
            glVertex3i(left, bottom + h, 0);
            glEnd();
        }
    }
}

void TiledTexture::Release() {
    if (textures == nullptr) return;
    glDeleteTextures(tilesX * tilesY, textures);
    delete[] textures;
    textures = nullptr;
}
