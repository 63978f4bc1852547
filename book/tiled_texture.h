// tiled_texture.h - one picture held as a grid of 512 x 512 GL_RGB textures.
//
// Tile (column j, row i) is textures[i * tilesX + j]: rows from the bottom of the
// picture, columns from the left. Texel (q, r) of a tile, q from the left and r
// from the bottom, holds picture pixel (512 j + q, 512 i + r), black outside the
// picture. Only the covered part of an edge tile is ever drawn.
// The texture names belong to the rendering context current during Load.
// Ownership: the object owns its name array and its names; Release (or the
// destructor) gives them back. The destructor skips the OpenGL call when no
// context is current (at process exit the context is already gone).
#pragma once

#include <cstdint>

enum { TILE_SIZE = 512 };

class TiledTexture {
public:
    TiledTexture() = default;
    ~TiledTexture();
    TiledTexture(const TiledTexture&) = delete;
    TiledTexture& operator=(const TiledTexture&) = delete;

    // Decodes the picture (path, resourceId, resourceType as for LoadImageRgb)
    // at its own size and uploads it as tiles. False: the object is left empty.
    bool Load(const char* path, int resourceId, const char* resourceType);

    // Draws the picture flat at its pixel size, lower-left corner at (x, y), z = 0.
    void DrawFlat(int x, int y);

    // Draws the picture bent toward a half cylinder (curl 0 flat, 1 half
    // cylinder), toward -z with mirror; with shift the right edge stays put.
    // The picture's lower-left corner is at the local origin.
    void DrawCurled(float curl, bool mirror, bool shift);

    // Deletes the textures (in the current context) and empties the object.
    void Release();

    // Picture pixels that tile column j holds across and tile row i holds up:
    // 512, or what is left of the picture for the last column or row (1 to 512).
    int ColumnExtent(int j) const { return j < tilesX - 1 ? TILE_SIZE : width - TILE_SIZE * (tilesX - 1); }
    int RowExtent(int i) const { return i < tilesY - 1 ? TILE_SIZE : height - TILE_SIZE * (tilesY - 1); }

    std::uint32_t* textures = nullptr;  // tilesX * tilesY names, owned; null while empty
    const char* sourceName = nullptr;   // path of the latest Load (not owned, not copied)
    std::int32_t tilesX = 0;
    std::int32_t tilesY = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    TiledTexture* next = nullptr;  // page-list links
    TiledTexture* prev = nullptr;
};

// One tile's staging image: 512 rows of 512 RGB pixels, row 0 first, no gaps.
// Made by the first Load that needs it and kept for the next ones, until
// ReleaseUploadBuffer gives it back (a scene is loaded once in a long while:
// the card keeps no 768 KiB buffer for the afternoon it stands open). Null
// while there is none.
extern unsigned char* uploadBuffer;
void ReleaseUploadBuffer();

// The background picture.
extern TiledTexture border;
