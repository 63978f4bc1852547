// platform_web.cpp - the backend of the window-system layer in a web browser
// (built with emscripten): each window is a <canvas> of the page, OpenGL is
// WebGL through emscripten's legacy OpenGL emulation, and the browser's
// events become window messages.
//
// What each operation is here:
//   GetModuleHandleA       a fixed, non-null handle for the program
//   RegisterClassA         remembers the class (name, procedure)
//   ChangeDisplaySettingsA asks the browser to show the card's stage (the
//                          element around the canvas) fullscreen; null leaves
//                          fullscreen (see "fullscreen" below)
//   ShowCursor             a display counter; the pointer is hidden over the
//                          canvas while it is below 0
//   AdjustWindowRectEx     leaves the rectangle as it is: a canvas has no frame
//   CreateWindowExA        a new <canvas> of the client size in the page's
//                          stage (id "card-window-N"), the document's title set
//                          to the window's, and a WebGL context on it made at
//                          once and kept current (see "OpenGL" below)
//   ShowWindow             the canvas becomes visible; the first time it also
//                          sends the first WM_SIZE, as Windows does from a
//                          top-level window's first ShowWindow
//   DestroyWindow          the canvas and its WebGL context leave the page
//   GetDC / ReleaseDC      the canvas (a handle only)
//   ChoosePixelFormat      checks the request against what the layer gives
//   SetPixelFormat         records the choice, once per window
//   wglCreateContext       the layer's handle of the window's WebGL context;
//                          null when the browser has no WebGL
//   wglMakeCurrent         the layer's record of the current context
//   SwapBuffers            waits (ASYNCIFY) for the browser's next animation
//                          frame: the frame drawn is shown when the program
//                          hands control back, and frames keep the display's
//                          pace; a hidden tab gives no frames, so it costs nothing
//   PeekMessageA           the messages the browser's events have queued
//   WaitMessage            waits (ASYNCIFY) until an event has queued a message
//   MessageBoxA            the caption and text shown on the page in place of
//                          the card; a Yes/No question is the browser's
//                          confirm() box (OK answers Yes)
//   QueryPerformance*      the page's monotonic clock (performance.now), in ns
//   OutputDebugStringA     stderr, which the page sends to the browser's
//                          console; HAPPY_BIRTHDAY_DEBUG is set from the
//                          address: only a page opened with "?debug" writes
//
// The browser's events, read on the page's one thread while the program waits
// in WaitMessage or SwapBuffers (or between two calls of PeekMessageA, never
// in the middle of one), only queue messages:
//   keys            keydown / keyup anywhere on the page, by the key's
//                   position (web_keys.h); the card's keys (arrows, the
//                   keypad's, Space, Enter, Escape) are kept from the browser
//                   (no scrolling); every other key keeps its browser meaning
//   mouse           left and right buttons over the canvas, the position
//                   mapped from CSS pixels of the scaled canvas to the client
//                   area; no context menu over the canvas
//   touch           one finger touching the canvas and lifting is a left click
//                   where it lifted (the browser's own emulated mouse events
//                   are suppressed, so a tap is one click)
//   focus           the page gaining or losing the focus: WM_ACTIVATE
//   visibility      a hidden tab is a minimised window (WM_ACTIVATE with the
//                   minimised flag, WM_SIZE SIZE_MINIMIZED); shown again,
//                   restored, with WM_SIZE of the client size
//   fullscreen      the browser leaving fullscreen by itself (its Escape)
//   beforeunload    the page going away (the tab closed): WM_CLOSE, as from
//                   the close box
//
// The page: the canvas sits in the element with id "card-stage" (made when
// the page has none), which the page centres on its background and scales to
// fit the browser's window with the canvas' proportions kept; its drawing
// buffer keeps the client size. The page's script around the program is
// platform/web/card.html; it shows a note when the program ends.
//
// The pictures (resources of type "PNG" on Windows) are part of the page,
// beside the code, one element each:
//   <script type="application/octet-stream" id="resource-PNG-112">BASE64</script>
// the id being "resource-", the type in capitals, "-" and the decimal
// identifier, the text the file's bytes in base64 (white space ignored).
// resources/builtin_web.cpp reads them; platform/web/put_pictures.py writes
// them between the page's "<!-- card pictures -->" and
// "<!-- end of card pictures -->" lines, which scripts/make-card --web uses
// on a built page, with no compiler.
//
// OpenGL: the context is made when the window is made and stays current until
// the window is destroyed (WebGL throws at a call without a context, where
// desktop OpenGL ignores it, and the card sets its projection from WM_SIZE
// before it makes its context current). The layer's wglMakeCurrent only
// records which context the program considers current (HasCurrentContext).
//
// This backend follows the Win32 backend, the reference for what the user
// sees. Where the browser differs:
//   - fullscreen: Alt+Enter asks the browser to show the card fullscreen,
//     drawn at 640 x 480 and scaled up with its proportions kept; there is no
//     display mode to change, so the request is never refused at once. A
//     browser that refuses it afterwards (no fullscreen on the device, not
//     allowed), and the browser leaving fullscreen by itself (its Escape),
//     bring the card back to its window as a second Alt+Enter would;
//   - ending: Escape ends the card with status 0; the page then says that the
//     card has ended and how to open it again, and takes no more input. There
//     is no close box: closing the tab ends the page with the card in it;
//   - messages that would be boxes (a context that cannot be made: no WebGL)
//     are shown on the page in place of the card;
//   - a hidden tab counts as a minimised window; the page losing the focus is
//     the window losing it;
//   - swaps keep the browser's pace (its animation frames), not a refresh
//     rate the program knows;
//   - the pictures are not decoded ahead on a second thread: the page runs on
//     one thread (the image module asks platform::ThreadsAvailable());
//   - a TIFF compressed with a CCITT fax codec (bilevel scans) is refused as
//     an unknown compression: the page's libtiff leaves those codecs out for
//     their size (scripts/web-libs), and its pictures are PNG files anyway.
#include <EGL/egl.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/web_keys.h"
#include "platform/window_table.h"

namespace platform {

namespace {

struct WebWindow {
    int number = 0;          // the canvas is "card-window-<number>"
    std::string selector;    // "#card-window-<number>"
    int glContext = 0;       // emscripten's handle of its WebGL context; 0: none
    bool shown = false;      // ShowWindow has shown it (and sent the first WM_SIZE)
    bool minimised = false;  // the tab is hidden
    int width = 0, height = 0;
};

struct State {
    WindowTable table{DestroyWindow};
    int nextCanvas = 1;
    HGLRC current = nullptr;  // the layer's current context
    bool eglUp = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;

    // Fullscreen was asked for and not taken back; the browser leaving it, or
    // refusing it, turns the card back to its window once.
    bool fullscreenWanted = false;
    bool switchBackPending = false;

    unsigned int buttons = 0;  // MK_LBUTTON | MK_RBUTTON as the events tell it
    long touchId = -1;         // the finger that is a left button, or -1
};

State& S() {
    static State* state = new State;  // never destroyed: exit-time clean-ups ask it
    return *state;
}

WindowTable& Table() { return S().table; }

WebWindow* WebOf(WindowEntry* w) { return w ? static_cast<WebWindow*>(w->native) : nullptr; }

LPARAM SizeParam(int width, int height) {
    return MAKELPARAM(static_cast<WORD>(width < 0 ? 0 : width), static_cast<WORD>(height < 0 ? 0 : height));
}

// --- The page's side -------------------------------------------------------

EM_JS(int, PageAsksForDebug, (), {
    return (typeof location != 'undefined' && /[?&]debug(=|&|$)/.test(location.search)) ? 1 : 0;
});

// Makes the canvas of a new window in the stage, hidden until shown; false
// without a page to put it in.
EM_JS(int, MakeCanvas, (int number, int width, int height, const char* title), {
    if (typeof document == 'undefined') return 0;
    var stage = document.getElementById('card-stage');
    if (!stage) {
        stage = document.createElement('div');
        stage.id = 'card-stage';
        document.body.appendChild(stage);
    }
    var canvas = document.createElement('canvas');
    canvas.id = 'card-window-' + number;
    canvas.width = width;
    canvas.height = height;
    canvas.style.visibility = 'hidden';
    canvas.oncontextmenu = function(e) { e.preventDefault(); };
    stage.appendChild(canvas);
    document.title = UTF8ToString(title);
    Module['canvas'] = canvas;
    if (Module['cardFit']) Module['cardFit']();
    return 1;
});

EM_JS(void, ShowCanvas, (int number, int show), {
    var canvas = document.getElementById('card-window-' + number);
    if (canvas) canvas.style.visibility = show ? 'visible' : 'hidden';
    if (Module['cardFit']) Module['cardFit']();
});

EM_JS(void, RemoveCanvas, (int number), {
    var canvas = document.getElementById('card-window-' + number);
    if (canvas && canvas.parentNode) canvas.parentNode.removeChild(canvas);
    if (Module['canvas'] === canvas) Module['canvas'] = null;
});

EM_JS(void, SetCanvasCursor, (int number, int shown), {
    var canvas = document.getElementById('card-window-' + number);
    if (canvas) canvas.style.cursor = shown ? "" : "none";
});

// The WebGL context EGL made last (emscripten's EGL keeps one at a time; the
// backend keeps each window's own handle).
EM_JS(int, LastEglContext, (), { return EGL.context || 0; });

// The contexts EGL makes from here on come without WebGL's optional
// extensions: the OpenGL emulation draws the card without any, and turning
// each on is a question to the GPU process that the page's thread waits for
// (some thirty of them, tens of milliseconds before the first frame).
EM_JS(void, LeaveExtensionsOff, (), { EGL.contextAttributes.enableExtensionsByDefault = false; });

EM_JS(void, DeleteGlContext, (int handle), {
    var context = GL.contexts[handle];
    if (!context) return;
    // The drawing buffer and textures go now, not when the page is collected.
    var lose = context.GLctx.getExtension('WEBGL_lose_context');
    GL.deleteContext(handle);
    if (lose) lose.loseContext();
});

// Asks for the stage fullscreen: 1 when the request was made (the answer comes
// later, as a fullscreenchange or a refusal), 0 when the browser has none.
EM_JS(int, RequestStageFullscreen, (), {
    var stage = document.getElementById('card-stage');
    var ask = stage && (stage.requestFullscreen || stage.webkitRequestFullscreen);
    var enabled = document.fullscreenEnabled || document.webkitFullscreenEnabled;
    if (!ask || !enabled) return 0;
    try {
        var answer = ask.call(stage);
        if (answer && answer.catch) answer.catch(function() { _CardFullscreenRefused(); });
    } catch (e) {
        return 0;
    }
    return 1;
});

EM_JS(void, LeaveFullscreen, (), {
    var element = document.fullscreenElement || document.webkitFullscreenElement;
    if (!element) return;
    var leave = document.exitFullscreen || document.webkitExitFullscreen;
    if (leave) {
        var answer = leave.call(document);
        if (answer && answer.catch) answer.catch(function() {});
    }
});

EM_JS(int, PageIsFullscreen, (), {
    return (document.fullscreenElement || document.webkitFullscreenElement) ? 1 : 0;
});

// A message box in the page: the caption and text where the card was.
EM_JS(void, ShowNote, (const char* caption, const char* text), {
    if (typeof document == 'undefined') return;
    var note = document.getElementById('card-note');
    if (!note) {
        note = document.createElement('div');
        note.id = 'card-note';
        document.body.appendChild(note);
    }
    note.textContent = "";
    var heading = document.createElement('strong');
    heading.textContent = UTF8ToString(caption);
    var body = document.createElement('p');
    body.textContent = UTF8ToString(text);
    note.appendChild(heading);
    note.appendChild(body);
    note.hidden = false;
    note.setAttribute('data-caption', UTF8ToString(caption));
});

EM_JS(int, AskYesNo, (const char* caption, const char* text), {
    if (typeof window == 'undefined' || !window.confirm) return 0;
    return window.confirm(UTF8ToString(caption) + '\n\n' + UTF8ToString(text)) ? 1 : 0;
});

// The waits. Events wake the program through Module.cardWake; the wake runs
// after the event's handler has returned (a promise's reaction), never inside
// it. The program ending inside a wait (exit() after the card's last frame)
// is no error of the page.
//
// The page keeps a record of the waits, for tests and the benchmark:
// Module.cardResting (the card waits for a message: no frame is asked for),
// Module.cardRestedAt (when it began to), Module.cardFrames (animation
// frames waited for so far) and Module.cardFirstFrameAt (performance.now()
// at the animation frame after the first swap, when the first frame has been
// handed to the browser, which then draws it and shows it; the benchmark
// takes the browser's own record of its showing, the first contentful paint).
EM_JS(void, AwaitMessage, (), {
    return Asyncify.handleSleep(function(wakeUp) {
        Module['cardResting'] = true;
        Module['cardRestedAt'] = performance.now();
        Module['cardWake'] = function() {
            Module['cardWake'] = null;
            Module['cardResting'] = false;
            Promise.resolve().then(function() {
                try {
                    wakeUp();
                } catch (e) {
                    if (!(e instanceof ExitStatus)) throw e;
                }
            });
        };
    });
});

EM_JS(void, AwaitAnimationFrame, (), {
    return Asyncify.handleSleep(function(wakeUp) {
        Module['cardFrames'] = (Module['cardFrames'] || 0) + 1;
        requestAnimationFrame(function() {
            if (!Module['cardFirstFrameAt']) Module['cardFirstFrameAt'] = performance.now();
            try {
                wakeUp();
            } catch (e) {
                if (!(e instanceof ExitStatus)) throw e;
            }
        });
    });
});

EM_JS(void, WakeWaiter, (), {
    if (Module['cardWake']) Module['cardWake']();
});

// --- Events into messages ----------------------------------------------------

void Post(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Table().queue.Post(MSG{handle, message, wParam, lParam});
    WakeWaiter();
}

// The window the page's input belongs to: the last one made, while it lives.
HWND InputWindow() {
    const HWND last = Table().LastWindow();
    return Table().Find(last) != nullptr ? last : nullptr;
}

// The card's own keys, which the browser must not also act on (scrolling).
bool CardKey(WPARAM vk) {
    switch (vk) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_SPACE: case VK_RETURN: case VK_ESCAPE:
    case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END: case VK_INSERT: case VK_DELETE: case 0x0C:
        return true;
    default:
        return vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9;
    }
}

EM_BOOL OnKey(int eventType, const EmscriptenKeyboardEvent* event, void*) {
    const HWND window = InputWindow();
    if (window == nullptr) return 0;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const bool down = eventType == EMSCRIPTEN_EVENT_KEYDOWN;
    if (!WebKeyToMessage(event->code, event->key, down, event->repeat != 0, event->altKey != 0, &message, &wParam,
                         &lParam)) {
        return 0;
    }
    Post(window, message, wParam, lParam);
    return CardKey(wParam) && !event->ctrlKey && !event->metaKey;
}

WPARAM MouseFlags(bool shift, bool control) {
    WPARAM flags = S().buttons;
    if (shift) flags |= MK_SHIFT;
    if (control) flags |= MK_CONTROL;
    return flags;
}

// A point of the canvas in CSS pixels (as the event gives it) in client
// pixels: the canvas is scaled to fit the page, its drawing buffer is not.
bool ClientPoint(const WebWindow& web, double cssX, double cssY, int* x, int* y) {
    double cssWidth = 0, cssHeight = 0;
    if (emscripten_get_element_css_size(web.selector.c_str(), &cssWidth, &cssHeight) != EMSCRIPTEN_RESULT_SUCCESS ||
        cssWidth <= 0 || cssHeight <= 0) {
        return false;
    }
    const double px = cssX * web.width / cssWidth, py = cssY * web.height / cssHeight;
    *x = static_cast<int>(px < 0 ? px - 1 : px);  // toward minus infinity: -0.5 is outside
    *y = static_cast<int>(py < 0 ? py - 1 : py);
    return true;
}

// A button going down or up at a client point. As on the classic platform
// without a capture, a release counts only over the client area.
void PostButton(HWND window, bool down, bool right, int x, int y, bool shift, bool control) {
    const WebWindow* web = WebOf(Table().Find(window));
    if (web == nullptr) return;
    const unsigned int mask = right ? MK_RBUTTON : MK_LBUTTON;
    S().buttons = down ? (S().buttons | mask) : (S().buttons & ~mask);
    if (x < 0 || y < 0 || x >= web->width || y >= web->height) return;
    const UINT message = right ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP) : (down ? WM_LBUTTONDOWN : WM_LBUTTONUP);
    Post(window, message, MouseFlags(shift, control), SizeParam(x, y));
}

EM_BOOL OnMouse(int eventType, const EmscriptenMouseEvent* event, void* data) {
    const HWND window = reinterpret_cast<HWND>(data);
    WebWindow* web = WebOf(Table().Find(window));
    if (web == nullptr || (event->button != 0 && event->button != 2)) return 0;
    int x = 0, y = 0;
    if (!ClientPoint(*web, event->targetX, event->targetY, &x, &y)) return 0;
    PostButton(window, eventType == EMSCRIPTEN_EVENT_MOUSEDOWN, event->button == 2, x, y, event->shiftKey != 0,
               event->ctrlKey != 0);
    return 1;
}

EM_BOOL OnTouch(int eventType, const EmscriptenTouchEvent* event, void* data) {
    const HWND window = reinterpret_cast<HWND>(data);
    WebWindow* web = WebOf(Table().Find(window));
    if (web == nullptr) return 0;
    State& s = S();
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& touch = event->touches[i];
        if (!touch.isChanged) continue;
        int x = 0, y = 0;
        if (!ClientPoint(*web, touch.targetX, touch.targetY, &x, &y)) continue;
        if (eventType == EMSCRIPTEN_EVENT_TOUCHSTART) {
            if (s.touchId >= 0) continue;  // a second finger is no second button
            s.touchId = touch.identifier;
            PostButton(window, true, false, x, y, false, false);
        } else if (touch.identifier == s.touchId) {
            s.touchId = -1;
            if (eventType == EMSCRIPTEN_EVENT_TOUCHEND) {
                PostButton(window, false, false, x, y, false, false);
            } else {
                s.buttons &= ~static_cast<unsigned int>(MK_LBUTTON);  // cancelled: no click
            }
        }
    }
    return 1;  // no emulated mouse events after it
}

EM_BOOL OnFocus(int eventType, const EmscriptenFocusEvent*, void*) {
    const HWND window = InputWindow();
    WebWindow* web = WebOf(Table().Find(window));
    if (web == nullptr) return 0;
    const WORD state = eventType == EMSCRIPTEN_EVENT_FOCUS ? WA_ACTIVE : WA_INACTIVE;
    Post(window, WM_ACTIVATE, MAKEWPARAM(state, web->minimised ? 1 : 0), 0);
    return 0;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    const HWND window = InputWindow();
    WebWindow* web = WebOf(Table().Find(window));
    if (web == nullptr || web->minimised == (event->hidden != 0)) return 0;
    web->minimised = event->hidden != 0;
    if (web->minimised) {
        Post(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
        Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
    } else {
        Post(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
        Post(window, WM_SIZE, SIZE_RESTORED, SizeParam(web->width, web->height));
    }
    return 0;
}

// The card back to its window, as a second Alt+Enter would: the browser left
// fullscreen by itself, or refused it.
void SwitchBack() {
    State& s = S();
    if (!s.fullscreenWanted) return;
    s.fullscreenWanted = false;
    s.switchBackPending = true;
    WakeWaiter();
}

EM_BOOL OnFullscreenChange(int, const EmscriptenFullscreenChangeEvent* event, void*) {
    if (!event->isFullscreen) SwitchBack();
    return 0;
}

// The page is about to go (the tab closing, another address): the window's
// close request, as from a close box. Nothing is asked of the user.
const char* OnBeforeUnload(int, const void*, void*) {
    const HWND window = InputWindow();
    if (window != nullptr) Post(window, WM_CLOSE, 0, 0);
    return nullptr;
}

// Sets (on) or clears the handlers of the browser's events for a window: its
// canvas' own, and the page's (keys, focus, visibility, fullscreen, leaving),
// which stay while another window is left.
void Listen(HWND window, const WebWindow& web, bool on) {
    void* data = on ? reinterpret_cast<void*>(window) : nullptr;
    const char* canvas = web.selector.c_str();
    emscripten_set_mousedown_callback(canvas, data, 1, on ? OnMouse : nullptr);
    emscripten_set_mouseup_callback(canvas, data, 1, on ? OnMouse : nullptr);
    emscripten_set_touchstart_callback(canvas, data, 1, on ? OnTouch : nullptr);
    emscripten_set_touchend_callback(canvas, data, 1, on ? OnTouch : nullptr);
    emscripten_set_touchcancel_callback(canvas, data, 1, on ? OnTouch : nullptr);
    if (!on && Table().WindowCount() > 1) return;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, on ? OnKey : nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, on ? OnKey : nullptr);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, on ? OnFocus : nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, on ? OnFocus : nullptr);
    emscripten_set_visibilitychange_callback(nullptr, 1, on ? OnVisibility : nullptr);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, 1,
                                             on ? OnFullscreenChange : nullptr);
    emscripten_set_beforeunload_callback(nullptr, on ? OnBeforeUnload : nullptr);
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

}  // namespace

// Called by the page when the browser refuses fullscreen.
extern "C" EMSCRIPTEN_KEEPALIVE void CardFullscreenRefused() { SwitchBack(); }

// The debug channel is asked for in the address, before anything is written.
namespace {
struct DebugFromAddress {
    DebugFromAddress() {
        if (PageAsksForDebug()) setenv("HAPPY_BIRTHDAY_DEBUG", "1", 1);
    }
};
DebugFromAddress debugFromAddress;
}  // namespace

// ---------------------------------------------------------------------------
// kernel32
// ---------------------------------------------------------------------------
HINSTANCE GetModuleHandleA(const char*) { return reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000}); }

BOOL QueryPerformanceCounter(std::int64_t* count) {
    if (count == nullptr) return 0;
    *count = static_cast<std::int64_t>(emscripten_get_now() * 1e6);
    return 1;
}

BOOL QueryPerformanceFrequency(std::int64_t* frequency) {
    if (frequency == nullptr) return 0;
    *frequency = 1000000000;
    return 1;
}

// ---------------------------------------------------------------------------
// user32: classes, display mode, cursor, windows
// ---------------------------------------------------------------------------
BOOL RegisterClassA(const WNDCLASSA* windowClass) { return Table().AddClass(windowClass) ? 1 : 0; }

BOOL UnregisterClassA(const char* className, HINSTANCE) { return Table().RemoveClass(className) ? 1 : 0; }

std::int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, DWORD) {
    State& s = S();
    if (mode == nullptr) {
        s.fullscreenWanted = false;
        s.switchBackPending = false;
        LeaveFullscreen();
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (mode->dmSize != 156 || (mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) != (DM_PELSWIDTH | DM_PELSHEIGHT)) {
        return DISP_CHANGE_BADMODE;
    }
    // The card is drawn at its own size and scaled to the screen, so every
    // mode is good; whether the browser shows it fullscreen is known later.
    s.fullscreenWanted = true;
    s.switchBackPending = false;
    if (!PageIsFullscreen() && !RequestStageFullscreen()) SwitchBack();
    return DISP_CHANGE_SUCCESSFUL;
}

int ShowCursor(BOOL show) {
    const int counter = Table().ShowCursor(show != 0);
    for (auto& entry : Table().Windows()) SetCanvasCursor(WebOf(&entry.second)->number, counter >= 0);
    return counter;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect != nullptr; }

HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD, int, int, int width, int height, HWND,
                     void*, HINSTANCE, void*) {
    State& s = S();
    if (!s.table.IsClass(className) || width <= 0 || height <= 0) return nullptr;
    WebWindow* web = new WebWindow;
    web->number = s.nextCanvas++;
    web->selector = "#card-window-" + std::to_string(web->number);
    web->width = width;
    web->height = height;
    if (!MakeCanvas(web->number, width, height, title ? title : "")) {
        delete web;
        return nullptr;
    }
    // Without WebGL the window is still made: the card says so when its
    // context cannot be made, as on the desktop.
    web->glContext = MakeGlContext();
    HWND handle = s.table.AddWindow(web, width, height);
    SetCanvasCursor(web->number, s.table.CursorCounter() >= 0);
    Listen(handle, *web, true);
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    State& s = S();
    return s.table.Destroy(handle,
                           [&s, handle](WindowEntry& w) {
                               WebWindow* web = WebOf(&w);
                               Listen(handle, *web, false);
                               for (auto& context : s.table.Contexts()) {
                                   if (context.second.window == handle) context.second.native = nullptr;
                               }
                               if (s.current != nullptr && s.table.FindContext(s.current) != nullptr &&
                                   s.table.FindContext(s.current)->window == handle) {
                                   s.current = nullptr;
                               }
                               if (web->glContext != 0) DeleteGlContext(web->glContext);
                               RemoveCanvas(web->number);
                               delete web;
                               w.native = nullptr;
                           })
               ? 1
               : 0;
}

BOOL ShowWindow(HWND handle, int command) {
    WebWindow* web = WebOf(Table().Find(handle));
    if (web == nullptr) return 0;
    const bool wasShown = web->shown;
    if (command == SW_HIDE) {
        ShowCanvas(web->number, 0);
        return wasShown;
    }
    ShowCanvas(web->number, 1);
    if (!web->shown) {
        web->shown = true;
        Table().Send(handle, WM_SIZE, SIZE_RESTORED, SizeParam(web->width, web->height));
        if (Table().Find(handle) == nullptr) return 0;
    }
    Table().Send(handle, WM_ACTIVATE, WA_ACTIVE, 0);
    return wasShown;
}

BOOL SetForegroundWindow(HWND handle) { return Table().Find(handle) != nullptr ? 1 : 0; }

HWND SetFocus(HWND handle) { return Table().Find(handle) != nullptr ? handle : nullptr; }

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return Table().DefaultProcessing(handle, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// user32: the message queue
// ---------------------------------------------------------------------------
BOOL PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags) {
    State& s = S();
    if (message == nullptr) return 0;
    const HWND window = InputWindow();
    if (s.switchBackPending && window != nullptr) {
        // Alt+Enter, as the keyboard sends it.
        s.switchBackPending = false;
        const LPARAM alt = LPARAM(1) << 29, scan = LPARAM(0x1C) << 16;
        Post(window, WM_SYSKEYDOWN, VK_RETURN, 1 | scan | alt);
        Post(window, WM_SYSKEYUP, VK_RETURN, 1 | scan | alt | (LPARAM(3) << 30));
    }
    return s.table.queue.Take(message, removeFlags) ? 1 : 0;
}

BOOL WaitMessage() {
    State& s = S();
    while (s.table.queue.Empty() && !(s.switchBackPending && InputWindow() != nullptr)) AwaitMessage();
    return 1;
}

BOOL TranslateMessage(const MSG* message) { return message != nullptr && message->message == WM_KEYDOWN; }

LRESULT DispatchMessageA(const MSG* message) { return Table().Dispatch(message); }

void PostQuitMessage(int exitCode) { Table().queue.PostQuit(exitCode); }

// ---------------------------------------------------------------------------
// user32: message boxes
// ---------------------------------------------------------------------------
int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
    const bool yesNo = (type & 0x0F) == MB_YESNO;
    if (yesNo) return AskYesNo(caption ? caption : "", text ? text : "") ? IDYES : IDNO;
    ShowNote(caption ? caption : "", text ? text : "");
    return IDOK;
}

// ---------------------------------------------------------------------------
// gdi32 and wgl
// ---------------------------------------------------------------------------
HDC GetDC(HWND handle) { return Table().TakeDc(handle); }

int ReleaseDC(HWND handle, HDC dc) { return Table().ReleaseDc(handle, dc) ? 1 : 0; }

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    if (Table().WindowOfDc(dc) == nullptr || request == nullptr) return 0;
    // The layer's one format: RGBA, double-buffered, drawn to a window by
    // OpenGL, at most 16 bits of depth and nothing else.
    const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (request->nSize != sizeof(PIXELFORMATDESCRIPTOR) || request->nVersion != 1 ||
        (request->dwFlags & needed) != needed || (request->dwFlags & ~(needed | PFD_DOUBLEBUFFER)) != 0 ||
        request->iPixelType != PFD_TYPE_RGBA || request->cColorBits > 32 || request->cDepthBits > 16 ||
        request->cStencilBits != 0 || request->cAccumBits != 0 || request->cAuxBuffers != 0 ||
        request->iLayerType != PFD_MAIN_PLANE) {
        return 0;
    }
    return WindowTable::kPixelFormat;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    WindowEntry* w = Table().WindowOfDc(dc);
    if (w == nullptr || w->pixelFormat != 0 || request == nullptr) return 0;
    return Table().SetPixelFormat(dc, format) ? 1 : 0;
}

BOOL SwapBuffers(HDC dc) {
    WindowEntry* w = Table().WindowOfDc(dc);
    if (w == nullptr || WebOf(w)->glContext == 0) return 0;
    // The frame drawn is shown once the program hands control back to the
    // browser; the next one starts at the browser's next animation frame.
    AwaitAnimationFrame();
    return 1;
}

HGLRC wglCreateContext(HDC dc) {
    WindowEntry* w = Table().WindowOfDc(dc);
    if (w == nullptr || w->pixelFormat == 0 || WebOf(w)->glContext == 0) return nullptr;
    return Table().AddContext(dc, reinterpret_cast<void*>(static_cast<std::intptr_t>(WebOf(w)->glContext)));
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    State& s = S();
    if (context == nullptr) {
        s.current = nullptr;
        return 1;
    }
    ContextEntry* c = s.table.FindContext(context);
    WindowEntry* w = s.table.WindowOfDc(dc);
    if (c == nullptr || w == nullptr || c->native == nullptr) return 0;
    const int handle = static_cast<int>(reinterpret_cast<std::intptr_t>(c->native));
    if (emscripten_webgl_make_context_current(handle) != EMSCRIPTEN_RESULT_SUCCESS) return 0;
    s.current = context;
    return 1;
}

BOOL wglDeleteContext(HGLRC context) {
    State& s = S();
    if (s.table.FindContext(context) == nullptr) return 0;
    if (s.current == context) s.current = nullptr;
    // The WebGL context itself goes with its canvas.
    s.table.RemoveContext(context);
    return 1;
}

bool HasCurrentContext() { return S().current != nullptr; }

}  // namespace platform
