// web_events.cpp - the web backend's events: the browser's events on the
// page's one thread, read while the program waits in WaitMessage or
// SwapBuffers (or between two calls of PeekMessageA, never in the middle of
// one), only queue messages:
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
//   fullscreen      the browser leaving fullscreen by itself (its Escape), or
//                   refusing it, brings the card back to its window as a
//                   second Alt+Enter would
//   beforeunload    the page going away (the tab closed): WM_CLOSE, as from
//                   the close box
#include <emscripten.h>
#include <emscripten/html5.h>

#include "platform/key_message.h"
#include "platform/web_backend.h"
#include "platform/web_keys.h"

namespace platform {
namespace web {

namespace {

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

// A point of the canvas in CSS pixels (as the event gives it) in client
// pixels: the canvas is scaled to fit the page, its drawing buffer is not.
bool ClientPoint(const WindowEntry& w, double cssX, double cssY, int* x, int* y) {
    const WebWindow& web = *static_cast<const WebWindow*>(w.native);
    double cssWidth = 0, cssHeight = 0;
    if (emscripten_get_element_css_size(web.selector.c_str(), &cssWidth, &cssHeight) != EMSCRIPTEN_RESULT_SUCCESS ||
        cssWidth <= 0 || cssHeight <= 0) {
        return false;
    }
    const double px = cssX * w.clientWidth / cssWidth, py = cssY * w.clientHeight / cssHeight;
    *x = static_cast<int>(px < 0 ? px - 1 : px);  // toward minus infinity: -0.5 is outside
    *y = static_cast<int>(py < 0 ? py - 1 : py);
    return true;
}

EM_BOOL OnMouse(int eventType, const EmscriptenMouseEvent* event, void* data) {
    const HWND window = reinterpret_cast<HWND>(data);
    WindowEntry* w = Table().Find(window);
    if (w == nullptr || (event->button != 0 && event->button != 2)) return 0;
    int x = 0, y = 0;
    if (!ClientPoint(*w, event->targetX, event->targetY, &x, &y)) return 0;
    const WPARAM modifiers = (event->shiftKey ? WPARAM(MK_SHIFT) : 0) | (event->ctrlKey ? WPARAM(MK_CONTROL) : 0);
    PostButton(window, eventType == EMSCRIPTEN_EVENT_MOUSEDOWN, event->button == 2, x, y, modifiers);
    return 1;
}

EM_BOOL OnTouch(int eventType, const EmscriptenTouchEvent* event, void* data) {
    const HWND window = reinterpret_cast<HWND>(data);
    WindowEntry* w = Table().Find(window);
    if (w == nullptr) return 0;
    State& s = S();
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& touch = event->touches[i];
        if (!touch.isChanged) continue;
        int x = 0, y = 0;
        if (!ClientPoint(*w, touch.targetX, touch.targetY, &x, &y)) continue;
        if (eventType == EMSCRIPTEN_EVENT_TOUCHSTART) {
            if (s.touchId >= 0) continue;  // a second finger is no second button
            s.touchId = touch.identifier;
            PostButton(window, true, false, x, y, 0);
        } else if (touch.identifier == s.touchId) {
            s.touchId = -1;
            if (eventType == EMSCRIPTEN_EVENT_TOUCHEND) {
                PostButton(window, false, false, x, y, 0);
            } else {
                ForgetButton(false);  // cancelled: no click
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
    WindowEntry* w = Table().Find(window);
    WebWindow* web = WebOf(w);
    if (web == nullptr || web->minimised == (event->hidden != 0)) return 0;
    web->minimised = event->hidden != 0;
    if (web->minimised) {
        Post(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
        Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
    } else {
        Post(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
        Post(window, WM_SIZE, SIZE_RESTORED, SizeParam(w->clientWidth, w->clientHeight));
    }
    return 0;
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

}  // namespace

void SwitchBack() {
    State& s = S();
    if (!s.fullscreenWanted) return;
    s.fullscreenWanted = false;
    s.switchBackPending = true;
    WakeWaiter();
}

void PostSwitchBack() {
    State& s = S();
    const HWND window = InputWindow();
    if (!s.switchBackPending || window == nullptr) return;
    // Alt+Enter, as the keyboard sends it.
    s.switchBackPending = false;
    const KeyCode enter = {static_cast<WORD>(VK_RETURN), 0x1C, false};
    for (bool down : {true, false}) {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        KeyMessage(enter, down, false, true, &message, &wParam, &lParam);
        Post(window, message, wParam, lParam);
    }
}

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

}  // namespace web
}  // namespace platform

// Called by the page when the browser refuses fullscreen.
extern "C" EMSCRIPTEN_KEEPALIVE void CardFullscreenRefused() { platform::web::SwitchBack(); }
