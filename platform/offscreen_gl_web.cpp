// offscreen_gl_web.cpp - the offscreen context of offscreen_gl.h in a web
// browser: a WebGL context (emscripten's OpenGL 1.1 emulation, made through
// EGL as the web backend makes its windows') on the canvas the program's
// module was given (Module.canvas), which need not be shown. One context at a
// time. The canvas's drawing buffer is the colour buffer; it is read back
// with glReadPixels before the program returns to the browser, which may
// clear it then.
#include <EGL/egl.h>
#include <emscripten.h>

#include <cstring>

#include "platform/gl.h"
#include "platform/offscreen_gl.h"

struct OffscreenContext {
    EGLContext egl = EGL_NO_CONTEXT;
    int width = 0;
    int height = 0;
};

namespace {

EGLDisplay display = EGL_NO_DISPLAY;
EGLConfig config = nullptr;
EGLSurface surface = EGL_NO_SURFACE;
OffscreenContext* current = nullptr;

// The module's canvas takes the size (0 without a canvas).
EM_JS(int, SizeModuleCanvas, (int width, int height), {
    if (!Module['canvas']) return 0;
    Module['canvas'].width = width;
    Module['canvas'].height = height;
    return 1;
});

bool StartEgl() {
    if (surface != EGL_NO_SURFACE) return true;
    display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return false;
    // The card's pixel format: RGB, 16-bit depth, no stencil, no multisampling.
    const EGLint attributes[] = {EGL_RED_SIZE,   5, EGL_GREEN_SIZE, 5,  EGL_BLUE_SIZE,      5, EGL_ALPHA_SIZE, 0,
                                 EGL_DEPTH_SIZE, 16, EGL_STENCIL_SIZE, 0, EGL_SAMPLE_BUFFERS, 0, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) return false;
    surface = eglCreateWindowSurface(display, config, 0, nullptr);
    return surface != EGL_NO_SURFACE;
}

}  // namespace

OffscreenContext* OffscreenCreate(int width, int height) {
    if (width <= 0 || height <= 0 || current != nullptr) return nullptr;
    if (!SizeModuleCanvas(width, height) || !StartEgl()) return nullptr;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLContext egl = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (egl == EGL_NO_CONTEXT) return nullptr;
    OffscreenContext* context = new OffscreenContext;
    context->egl = egl;
    context->width = width;
    context->height = height;
    return context;
}

bool OffscreenMakeCurrent(OffscreenContext* context) {
    if (context == nullptr) {
        if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        current = nullptr;
        return true;
    }
    if (!eglMakeCurrent(display, surface, surface, context->egl)) return false;
    current = context;
    return true;
}

bool OffscreenResize(OffscreenContext* context, int width, int height) {
    if (context == nullptr || width <= 0 || height <= 0) return false;
    if (!SizeModuleCanvas(width, height)) return false;
    context->width = width;
    context->height = height;
    return true;
}

void OffscreenDestroy(OffscreenContext* context) {
    if (context == nullptr) return;
    if (current == context) OffscreenMakeCurrent(nullptr);
    eglDestroyContext(display, context->egl);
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
    const int w = current->width;
    const int h = current->height;
    // WebGL reads RGBA bytes (the one format every context takes), bottom row first.
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) {
        std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    }
    if (width) *width = w;
    if (height) *height = h;
    return rgb;
}
