// offscreen_gl.h - an OpenGL context without a window, on Mesa's OSMesa
// (software rendering, llvmpipe). Used by the test double, the tests and the
// frame renderer; the card itself never links it.
//
// The colour buffer is RGBA, 8 bits per channel, row 0 at the BOTTOM (OpenGL's
// order); it is owned by the context and lives until the context is destroyed.
#pragma once

#include <vector>

struct OffscreenContext;

// Makes a context with an RGBA colour buffer of width x height and a 16-bit
// depth buffer. Null when Mesa cannot make one.
OffscreenContext* OffscreenCreate(int width, int height);

// Binds the context to this thread (null unbinds). False when Mesa refuses.
bool OffscreenMakeCurrent(OffscreenContext* context);

// Gives the context a new colour buffer of width x height (a window resize);
// the context must be current. False when Mesa refuses.
bool OffscreenResize(OffscreenContext* context, int width, int height);

// Destroys the context (unbinding it first when current). Null is fine.
void OffscreenDestroy(OffscreenContext* context);

// The context current on this thread, or null.
OffscreenContext* OffscreenCurrent();

// Finishes drawing and copies the current context's colour buffer as RGB,
// 3 bytes a pixel, row 0 at the bottom. Empty when no context is current.
std::vector<unsigned char> OffscreenReadRgb(int* width, int* height);
