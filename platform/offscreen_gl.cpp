// offscreen_gl.cpp - OpenGL contexts without a window, on Mesa's OSMesa.
#include "platform/offscreen_gl.h"

#include <GL/osmesa.h>
#include <cstring>

#include "platform/gl.h"

// Mesa draws into a plain memory buffer that the context owns, and one shared pointer records
// which context is bound, so that reading, resizing and destroying know whose buffer is in use.
// Creating does not bind: a context is made current before anything is drawn or read. Mesa holds
// the buffer's raw address, so a replaced buffer has to be bound again.
struct OffscreenContext {
    OSMesaContext mesa = nullptr;
    std::vector<unsigned char> buffer;  // RGBA, width x height x 4
    int width = 0;
    int height = 0;
};

static OffscreenContext* current = nullptr;

OffscreenContext* OffscreenCreate(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // RGBA colour, 16-bit depth, no stencil or accumulation: the card's pixel format.
    OSMesaContext mesa = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (mesa == nullptr) return nullptr;
    OffscreenContext* context = new OffscreenContext;
    context->mesa = mesa;
    context->width = width;
    context->height = height;
    context->buffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return context;
}

bool OffscreenMakeCurrent(OffscreenContext* context) {
    if (context == nullptr) {
        // OSMesa unbinds with a null context and buffer.
        OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
        current = nullptr;
        return true;
    }
    // A refused bind returns before `current` changes, so the context recorded earlier stays
    // recorded.
    if (!OSMesaMakeCurrent(context->mesa, context->buffer.data(), GL_UNSIGNED_BYTE, context->width,
                           context->height)) {
        return false;
    }
    // Rows bottom-up in memory, as glReadPixels gives them.
    OSMesaPixelStore(OSMESA_Y_UP, 1);
    current = context;
    return true;
}

bool OffscreenResize(OffscreenContext* context, int width, int height) {
    if (context == nullptr || width <= 0 || height <= 0) return false;
    context->width = width;
    context->height = height;
    context->buffer.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // A context that is not current hands Mesa its new buffer and size at its next bind; the
    // current one must do so now, as Mesa still holds the old ones.
    if (current != context) return true;
    return OffscreenMakeCurrent(context);
}

void OffscreenDestroy(OffscreenContext* context) {
    if (context == nullptr) return;
    // Unbinding first keeps `current` from pointing at a deleted context.
    if (current == context) OffscreenMakeCurrent(nullptr);
    OSMesaDestroyContext(context->mesa);
    delete context;
}

OffscreenContext* OffscreenCurrent() { return current; }

std::vector<unsigned char> OffscreenReadRgb(int* width, int* height) {
    std::vector<unsigned char> rgb;
    if (current == nullptr) {
        if (width) *width = 0;
        if (height) *height = 0;
        return rgb;
    }
    // Drawing may still be pending; without this the copy could miss the end of it.
    glFinish();
    const int w = current->width;
    const int h = current->height;
    rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    const unsigned char* src = current->buffer.data();
    for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) {
        // Drops the alpha byte: pixel 2 goes from bytes 8 to 10 of the buffer to bytes 6 to 8 of
        // the result.
        std::memcpy(&rgb[i * 3], &src[i * 4], 3);
    }
    if (width) *width = w;
    if (height) *height = h;
    return rgb;
}
