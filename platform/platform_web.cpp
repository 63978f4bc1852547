// platform_web.cpp - the backend of the window-system layer in a web browser
// (built with emscripten). The layer's operations are the front's (front.h);
// these are the backend's hooks, and its two waits. The backend's files, and
// what is the browser's own, are listed in web_backend.h.
//
// What its window system does here:
//   a display mode         asks the browser to show the card's stage (the
//                          element around the canvas) fullscreen: the card is
//                          drawn at its own size and scaled up with its
//                          proportions kept, so every mode is good; a browser
//                          that refuses afterwards brings the card back to its
//                          window (web_events.cpp); back to the user's mode
//                          leaves fullscreen
//   the pointer            hidden over every canvas while the counter is below 0
//   a window               a new <canvas> of the client size in the page's
//                          stage, the document's title set to the window's,
//                          and a WebGL context on it made at once and kept
//                          current; its first WM_SIZE comes from its first
//                          ShowWindow, as Windows sends it
//   a rendering context    the layer's handle of the window's WebGL context;
//                          null when the browser has no WebGL
//   SwapBuffers            waits (ASYNCIFY) for the browser's next animation
//                          frame: the frame drawn is shown when the program
//                          hands control back, and frames keep the display's
//                          pace; a hidden tab gives no frames, so it costs nothing
//   WaitMessage            waits (ASYNCIFY) until an event has queued a message
//   MessageBoxA            the caption and text shown on the page in place of
//                          the card; a Yes/No question is the browser's
//                          confirm() box (OK answers Yes)
//   the clock              the page's monotonic clock (performance.now)
#include <EGL/egl.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/web_backend.h"

namespace platform {
namespace web {

State& S() {
    static State* state = new State;  // never destroyed: exit-time clean-ups ask it
    return *state;
}

}  // namespace web

using namespace web;

namespace {

// The debug channel is asked for in the address, before anything is written.
struct DebugFromAddress {
    DebugFromAddress() {
        if (PageAsksForDebug()) setenv("HAPPY_BIRTHDAY_DEBUG", "1", 1);
    }
};
DebugFromAddress debugFromAddress;

bool Clock(std::int64_t* nanoseconds) {
    *nanoseconds = static_cast<std::int64_t>(emscripten_get_now() * 1e6);
    return true;
}

std::int32_t SetMode(const DEVMODEA&) {
    State& s = S();
    if (s.rebuildSwitches > 0) {  // a window made anew: the page stays as it is
        --s.rebuildSwitches;
        return DISP_CHANGE_SUCCESSFUL;
    }
    // Whether the browser shows the card fullscreen is known later.
    s.fullscreenWanted = true;
    s.switchBackPending = false;
    if (!PageIsFullscreen() && !RequestStageFullscreen()) SwitchBack();
    return DISP_CHANGE_SUCCESSFUL;
}

void RestoreMode() {
    State& s = S();
    if (s.rebuildSwitches > 0) {
        --s.rebuildSwitches;
        return;
    }
    s.fullscreenWanted = false;
    s.switchBackPending = false;
    LeaveFullscreen();
}

void ShowPointer(bool shown) {
    for (auto& entry : Table().Windows()) SetCanvasCursor(WebOf(&entry.second)->number, shown);
}

// A WebGL context for the window's canvas (Module.canvas), through EGL, which
// also sets up the OpenGL emulation for it; made current. 0 without WebGL.
int MakeGlContext() {
    State& s = S();
    if (!s.eglUp) {
        s.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, &major, &minor)) return 0;
        // RGB without alpha (the page must not show through), 16-bit depth,
        // no stencil, no multisampling: the frames of the desktop card.
        const EGLint attributes[] = {EGL_RED_SIZE,   5,  EGL_GREEN_SIZE,   5, EGL_BLUE_SIZE, 5,
                                     EGL_ALPHA_SIZE, 0,  EGL_DEPTH_SIZE,   16, EGL_STENCIL_SIZE, 0,
                                     EGL_SAMPLE_BUFFERS, 0, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(s.display, attributes, &s.config, 1, &count) || count < 1) return 0;
        LeaveExtensionsOff();
        s.eglUp = true;
    }
    const EGLSurface surface = eglCreateWindowSurface(s.display, s.config, 0, nullptr);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLContext context = eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, contextAttributes);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT) return 0;
    if (!eglMakeCurrent(s.display, surface, surface, context)) return 0;
    return LastEglContext();
}

void* MakeWindow(const char* title, DWORD, int, int, int width, int height, int* clientWidth, int* clientHeight) {
    if (width <= 0 || height <= 0) return nullptr;
    WebWindow* web = new WebWindow;
    web->number = S().nextCanvas++;
    web->selector = "#card-window-" + std::to_string(web->number);
    if (!MakeCanvas(web->number, width, height, title)) {
        delete web;
        return nullptr;
    }
    // Without WebGL the window is still made: the card says so when its
    // context cannot be made, as on the desktop.
    MarkStartUp("window");
    web->glContext = MakeGlContext();
    MarkStartUp("gl");
    *clientWidth = width;
    *clientHeight = height;
    return web;
}

void WindowMade(HWND window, WindowEntry& entry) {
    SetCanvasCursor(WebOf(&entry)->number, Table().CursorCounter() >= 0);
    Listen(window, *WebOf(&entry), true);
}

bool ShowWebWindow(WindowEntry& entry, bool show) {
    ShowCanvas(WebOf(&entry)->number, show ? 1 : 0);
    return entry.shown;  // a canvas once shown counts as shown
}

void DestroyWebWindow(HWND window, WindowEntry& entry) {
    State& s = S();
    WebWindow* web = WebOf(&entry);
    Listen(window, *web, false);
    // Its contexts go with its canvas.
    for (auto& context : Table().Contexts()) {
        if (context.second.window == window) context.second.native = nullptr;
    }
    ContextEntry* current = Table().FindContext(s.current);
    if (current != nullptr && current->window == window) s.current = nullptr;
    if (web->glContext != 0) DeleteGlContext(web->glContext);
    RemoveCanvas(web->number);
    delete web;
    entry.native = nullptr;
}

int ShowMessageBox(const char* text, const char* caption, UINT type) {
    if ((type & 0x0F) == MB_YESNO) return AskYesNo(caption, text) ? IDYES : IDNO;
    ShowNote(caption, text, static_cast<int>(type & 0xF0));
    return IDOK;
}

void* MakeContext(WindowEntry& entry) {
    const int gl = WebOf(&entry)->glContext;
    return gl != 0 ? reinterpret_cast<void*>(static_cast<std::intptr_t>(gl)) : nullptr;
}

bool MakeCurrent(WindowEntry* entry, HGLRC context, void* native) {
    if (entry == nullptr) {
        S().current = nullptr;
        return true;
    }
    const int handle = static_cast<int>(reinterpret_cast<std::intptr_t>(native));
    if (emscripten_webgl_make_context_current(handle) != EMSCRIPTEN_RESULT_SUCCESS) return false;
    S().current = context;
    return true;
}

void DeleteContext(HGLRC context, void*) {
    // The WebGL context itself goes with its canvas.
    if (S().current == context) S().current = nullptr;
}

bool HasCurrent() { return S().current != nullptr; }

void Wake() { WakeWaiter(); }

}  // namespace

const Hooks& BackendHooks() {
    static const Hooks hooks = [] {
        Hooks h;
        h.clock = Clock;
        h.setMode = SetMode;
        h.restoreMode = RestoreMode;
        h.showCursor = ShowPointer;
        h.makeWindow = MakeWindow;
        h.windowMade = WindowMade;
        h.sizeOnFirstShow = true;
        h.showWindow = ShowWebWindow;
        h.destroyWindow = DestroyWebWindow;
        h.pollEvents = PostSwitchBack;
        h.messageQueued = Wake;
        h.messageBox = ShowMessageBox;
        h.makeContext = MakeContext;
        h.makeCurrent = MakeCurrent;
        h.deleteContext = DeleteContext;
        h.hasCurrentContext = HasCurrent;
        return h;
    }();
    return hooks;
}

// ---------------------------------------------------------------------------
// The two waits
// ---------------------------------------------------------------------------
BOOL WaitMessage() {
    State& s = S();
    const HWND window = InputWindow();
    WebWindow* web = WebOf(Table().Find(window));
    if (s.copyStale && web != nullptr && !web->minimised && Table().queue.Empty()) {
        // The frame at rest, drawn again for the page's copy.
        s.copyStale = false;
        s.copyNextFrame = true;
        Post(window, WM_PAINT, 0, 0);
    }
    while (Table().queue.Empty() && !AltEnterDue()) AwaitMessage();
    return 1;
}

BOOL SwapBuffers(HDC dc) {
    WindowEntry* w = Table().WindowOfDc(dc);
    if (w == nullptr || WebOf(w)->glContext == 0) return 0;
    // The frame drawn is shown once the program hands control back to the
    // browser; the next one starts at the browser's next animation frame.
    State& s = S();
    if (s.copyNextFrame) {
        s.copyNextFrame = false;
        FrameDrawn(WebOf(w)->number);
    } else if (++s.swaps > 1 && CopyWanted()) {
        s.copyStale = true;  // the opening frame is the page's still
    }
    AwaitAnimationFrame();
    return 1;
}

}  // namespace platform

