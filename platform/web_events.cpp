// web_events.cpp - the web backend's events: the browser's events on the
// page's one thread, read while the program waits in WaitMessage or
// SwapBuffers (or between two calls of PeekMessageA, never in the middle of
// one), only queue messages:
//   keys            keydown / keyup anywhere on the page, by the key's
//                   position (web_keys.h); the card's keys (arrows, the
//                   keypad's, Space, Enter, Escape) are kept from the browser
//                   (no scrolling). A key pressed with Ctrl or Meta (Cmd)
//                   held is the browser's alone (Cmd+Left is Back on a Mac),
//                   and so is one with Alt held (Alt+Left is Back; Alt+F4
//                   closes the browser's window, which then ends the card as
//                   a discarded page), except the card's own Alt+Enter
//   mouse           left and right buttons over the canvas (whatever the
//                   page shows there: the still of the opening pages before
//                   the first frame), the position mapped from CSS pixels of
//                   the scaled canvas to the client area; no context menu
//                   over the canvas. A button going down keeps its browser
//                   meaning too: the focus moves to the card (and into
//                   the frame of a page that shows it in an <iframe>), so
//                   the keys reach it. The left button
//                   during a touch and up to a second after it is a
//                   browser's imitation of the touch, not a mouse, and turns
//                   nothing (WebKitGTK makes it of a first finger even when
//                   the page cancels its touch events)
//   touch           fingers anywhere on the page (its stage), taken as a
//                   phone takes them (see TouchGesture): a tap on the card
//                   is a left click where the finger landed (beside it,
//                   nothing); a sideways swipe, wherever it starts and
//                   ends (on the background above or below the card of an
//                   upright phone too), is a left click on the half that
//                   turns that way (right to left: the right half,
//                   forward); two fingers
//                   and a swipe mostly up or down are nothing. The page
//                   never scrolls under them (touch-action) and the
//                   browser's own emulated mouse events are suppressed
//   before          keys, clicks and touches that came while the program
//                   started, before it listened, are kept by the page and
//                   handed to these handlers when they begin to listen: a
//                   key pressed before the first frame acts once the card
//                   runs, as on the desktop
//   focus           the page gaining or losing the focus: WM_ACTIVATE
//   visibility      a hidden tab is a minimised window (WM_ACTIVATE with the
//                   minimised flag, WM_SIZE SIZE_MINIMIZED); shown again,
//                   restored, with WM_SIZE of the client size
//   fullscreen      the browser leaving fullscreen by itself (its Escape), or
//                   refusing it, brings the card back to its window as a
//                   second Alt+Enter would
//   WebGL context   a lost context is kept for the browser to give back
//                   (without that the browser never does); given back, the
//                   card makes its window and context anew (two Alt+Enter
//                   switches, see web_backend.h) and draws the same spread
//   page discarded  the page going away for good (pagehide not kept in the
//                   back/forward cache): WM_CLOSE, as from the close box. A
//                   page kept in that cache comes back with its card running
#include <emscripten.h>
#include <emscripten/html5.h>

#include "platform/key_message.h"
#include "platform/web_backend.h"
#include "platform/web_keys.h"

namespace platform {
namespace web {

namespace {

// Alt+Enter, as the keyboard sends it.
void PostAltEnter(HWND window) {
    const KeyCode enter = {static_cast<WORD>(VK_RETURN), 0x1C, false};
    for (bool down : {true, false}) {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        KeyMessage(enter, down, false, true, &message, &wParam, &lParam);
        Post(window, message, wParam, lParam);
    }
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
    // The browser's shortcuts stay the browser's; a key going up is always
    // told, so that none stays down for the card.
    if (down && (event->ctrlKey || event->metaKey)) return 0;
    if (!WebKeyToMessage(event->code, event->key, down, event->repeat != 0, event->altKey != 0, &message, &wParam,
                         &lParam)) {
        return 0;
    }
    if (event->altKey) {
        if (wParam != VK_RETURN) {
            if (!down) Post(window, message, wParam, lParam);
            return 0;
        }
        Post(window, message, wParam, lParam);
        return 1;  // the card's fullscreen switch
    }
    Post(window, message, wParam, lParam);
    return CardKey(wParam) && !event->ctrlKey && !event->metaKey;
}

// A point of the page in CSS pixels from the viewport's corner (as an event
// gives it) in the window's client pixels: the canvas is scaled to fit the
// page, its drawing buffer is not. False when the canvas has no box.
bool ClientPoint(const WindowEntry& w, double cssX, double cssY, int* x, int* y) {
    const WebWindow& web = *static_cast<const WebWindow*>(w.native);
    double box[4] = {};
    if (!CanvasBox(web.number, box) || box[2] <= 0 || box[3] <= 0) return false;
    const double px = (cssX - box[0]) * w.clientWidth / box[2], py = (cssY - box[1]) * w.clientHeight / box[3];
    *x = static_cast<int>(px < 0 ? px - 1 : px);  // toward minus infinity: -0.5 is outside
    *y = static_cast<int>(py < 0 ? py - 1 : py);
    return true;
}

bool InClientArea(const WindowEntry& w, int x, int y) {
    return x >= 0 && y >= 0 && x < w.clientWidth && y < w.clientHeight;
}

// Whether the left button now is a browser's imitation of a touch: a touch
// event came less than a second ago. Browsers that make mouse events of a
// touch make them at once (WebKitGTK: its press with the finger's start, its
// release with its end) or after their double-tap wait (a third of a second
// on phones), always of the left button; a person moving from the screen to
// a mouse takes longer. Time alone decides, not whether a finger is down: a
// touch whose end never reached the page must not take the mouse away.
bool MouseOfATouch() {
    const double kAfterTouch = 1000;  // milliseconds
    return emscripten_get_now() - S().lastTouchAt < kAfterTouch;
}

// The mouse is heard on the whole stage, and taken over the canvas only.
EM_BOOL OnMouse(int eventType, const EmscriptenMouseEvent* event, void*) {
    const HWND window = InputWindow();
    WindowEntry* w = Table().Find(window);
    if (w == nullptr || (event->button != 0 && event->button != 2)) return 0;
    int x = 0, y = 0;
    if (!ClientPoint(*w, event->clientX, event->clientY, &x, &y) || !InClientArea(*w, x, y)) return 0;
    const bool down = eventType == EMSCRIPTEN_EVENT_MOUSEDOWN;
    const EM_BOOL handled = down ? 0 : 1;  // a press moves the focus to the card, as the browser does
    if (event->button == 0 && MouseOfATouch()) return handled;
    const WPARAM modifiers = (event->shiftKey ? WPARAM(MK_SHIFT) : 0) | (event->ctrlKey ? WPARAM(MK_CONTROL) : 0);
    PostButton(window, down, event->button == 2, x, y, modifiers);
    return handled;
}

// A click of the left button at a client point, as a finger gives it.
void Click(HWND window, int x, int y) {
    PostButton(window, true, false, x, y, 0);
    PostButton(window, false, false, x, y, 0);
}

// Touches are heard on the whole stage, which is the whole page.
EM_BOOL OnTouch(int eventType, const EmscriptenTouchEvent* event, void*) {
    const HWND window = InputWindow();
    WindowEntry* w = Table().Find(window);
    if (w == nullptr) return 0;
    State& s = S();
    s.lastTouchAt = emscripten_get_now();
    int stillDown = 0;  // fingers on the page that this event does not lift
    for (int i = 0; i < event->numTouches; ++i) {
        if (!event->touches[i].isChanged) ++stillDown;
    }
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& touch = event->touches[i];
        if (!touch.isChanged) continue;
        if (eventType == EMSCRIPTEN_EVENT_TOUCHSTART) {
            if (s.touchId >= 0 || s.touchSpoilt || stillDown > 0) {
                s.touchSpoilt = true;  // another finger: a pinch, a scroll, no turn
                continue;
            }
            if (!ClientPoint(*w, touch.clientX, touch.clientY, &s.touchClientX, &s.touchClientY)) continue;
            s.touchOnCard = InClientArea(*w, s.touchClientX, s.touchClientY);
            s.touchId = touch.identifier;
            s.touchStartX = touch.clientX;
            s.touchStartY = touch.clientY;
        } else if (touch.identifier == s.touchId) {
            s.touchId = -1;
            if (eventType != EMSCRIPTEN_EVENT_TOUCHEND || s.touchSpoilt) continue;  // cancelled: nothing
            const int width = w->clientWidth, height = w->clientHeight;
            switch (TouchGesture(s.touchStartX, s.touchStartY, touch.clientX, touch.clientY)) {
            case Gesture::kTap:
                if (s.touchOnCard) Click(window, s.touchClientX, s.touchClientY);
                break;
            case Gesture::kForward: Click(window, width - 1 - width / 4, height / 2); break;
            case Gesture::kBackward: Click(window, width / 4, height / 2); break;
            case Gesture::kNone: break;
            }
        }
    }
    if (eventType != EMSCRIPTEN_EVENT_TOUCHSTART && stillDown == 0) {
        s.touchId = -1;  // every finger up: the next touch starts afresh
        s.touchSpoilt = false;
    }
    return 1;  // no emulated mouse events after it
}

// A lost context is kept, so that the browser may give it back.
EM_BOOL OnContextLost(int, const void*, void*) { return 1; }

// The context given back has lost all the card made in it: the card makes
// its window and context anew, as its Alt+Enter switch does, twice, with the
// page's fullscreen left as it is; its book keeps its state. The switches
// are posted one after the other (PostSwitchBack).
EM_BOOL OnContextRestored(int, const void*, void* data) {
    const HWND window = reinterpret_cast<HWND>(data);
    if (Table().Find(window) == nullptr || window != InputWindow()) return 0;
    State& s = S();
    s.rebuildSwitches = 2;
    s.rebuildToPost = 2;
    WakeWaiter();
    return 0;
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

}  // namespace

void SwitchBack() {
    State& s = S();
    if (!s.fullscreenWanted) return;
    s.fullscreenWanted = false;
    s.switchBackPending = true;
    WakeWaiter();
}

bool AltEnterDue() {
    const State& s = S();
    if (InputWindow() == nullptr) return false;
    // A switch of a window made anew is due once the one before it is done.
    return s.switchBackPending || (s.rebuildToPost > 0 && s.rebuildToPost == s.rebuildSwitches);
}

void PostSwitchBack() {
    State& s = S();
    if (!AltEnterDue()) return;
    if (s.rebuildToPost > 0 && s.rebuildToPost == s.rebuildSwitches) {
        --s.rebuildToPost;
    } else {
        s.switchBackPending = false;
    }
    PostAltEnter(InputWindow());
}

Gesture TouchGesture(double startX, double startY, double endX, double endY) {
    // A phone's own thresholds, in its density-independent pixels, which a
    // phone's browser makes its CSS pixels: a finger that moves less than the
    // touch slop (8) taps; a sideways swipe pages when it goes at least the
    // fling distance (25) and twice as far across as up or down (Android's
    // ViewConfiguration and ViewPager). Anything between is no gesture.
    const double kTouchSlop = 8, kSwipeDistance = 25;
    const double dx = endX - startX, dy = endY - startY;
    const double across = dx < 0 ? -dx : dx, upDown = dy < 0 ? -dy : dy;
    if (across < kTouchSlop && upDown < kTouchSlop) return Gesture::kTap;
    if (across >= kSwipeDistance && across > 2 * upDown) return dx < 0 ? Gesture::kForward : Gesture::kBackward;
    return Gesture::kNone;
}

void Listen(HWND window, const WebWindow& web, bool on) {
    void* data = on ? reinterpret_cast<void*>(window) : nullptr;
    const char* canvas = web.selector.c_str();
    emscripten_set_webglcontextlost_callback(canvas, data, 1, on ? OnContextLost : nullptr);
    emscripten_set_webglcontextrestored_callback(canvas, data, 1, on ? OnContextRestored : nullptr);
    State& s = S();
    if (on == s.pageListening || (!on && Table().WindowCount() > 1)) return;
    s.pageListening = on;
    // The stage (div#card-stage) fills the page: the canvas in it, the
    // background around it, and what the page shows in the canvas' place
    // before the first frame. Not the document itself, whose touch handlers
    // the browser makes passive (they could not keep it from scrolling, nor
    // from making mouse events of a touch).
    const char* page = "#card-stage";
    emscripten_set_mousedown_callback(page, nullptr, 1, on ? OnMouse : nullptr);
    emscripten_set_mouseup_callback(page, nullptr, 1, on ? OnMouse : nullptr);
    emscripten_set_touchstart_callback(page, nullptr, 1, on ? OnTouch : nullptr);
    emscripten_set_touchend_callback(page, nullptr, 1, on ? OnTouch : nullptr);
    emscripten_set_touchcancel_callback(page, nullptr, 1, on ? OnTouch : nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, on ? OnKey : nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, on ? OnKey : nullptr);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, on ? OnFocus : nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, 1, on ? OnFocus : nullptr);
    emscripten_set_visibilitychange_callback(nullptr, 1, on ? OnVisibility : nullptr);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, 1,
                                             on ? OnFullscreenChange : nullptr);
    ListenToPageLife(on ? 1 : 0);
    if (on) TakeEarlyInput();
}

}  // namespace web
}  // namespace platform

// Called by the page when the browser refuses fullscreen.
extern "C" EMSCRIPTEN_KEEPALIVE void CardFullscreenRefused() { platform::web::SwitchBack(); }

// Called by the page when it is discarded for good: the window's close
// request, as from a close box. Nothing is asked of the user.
extern "C" EMSCRIPTEN_KEEPALIVE void CardPageDiscarded() {
    const platform::HWND window = platform::InputWindow();
    if (window != nullptr) platform::Post(window, platform::WM_CLOSE, 0, 0);
}
