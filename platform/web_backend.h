// web_backend.h - what the files of the web backend share (internal to
// platform/; nothing outside the backend includes it). The backend is one
// state object, reached through S(), and three files with a job each:
//   platform_web.cpp  its hooks of the front (front.h) and its two waits
//   web_events.cpp    the browser's events as window messages
//   web/card_page.js  the page's side: canvases, fullscreen, the note in
//                     place of a message box, the waits (a JavaScript
//                     library, passed with --js-library)
// Each window is a <canvas> of the page ("card-window-N" in the element
// "card-stage"), OpenGL is WebGL through emscripten's OpenGL emulation. How
// it differs from the other backends is platform.h's table; what is the
// browser's own:
//   - the WebGL context is made with the window and stays current until the
//     window goes (WebGL throws at a call without a context, where desktop
//     OpenGL ignores it, and the card sets its projection from WM_SIZE before
//     it makes its context current); wglMakeCurrent records which context
//     the program considers current (HasCurrentContext);
//   - the browser's events run on the page's one thread while the program
//     waits (WaitMessage, SwapBuffers) or between two calls, never in the
//     middle of one, and only queue messages;
//   - the debug channel is on for a page opened with "?debug" in its address;
//   - a lost WebGL context is waited for; when the browser gives it back the
//     card makes its window anew (two Alt+Enter switches: its context and
//     textures are made again, its state kept); a page kept in the browser's
//     back/forward cache keeps its card, which ends only when the page is
//     really discarded;
//   - the pictures are elements of the page (resources/builtin_web.cpp).
#pragma once

#include <EGL/egl.h>

#include <string>

#include "platform/front.h"
#include "platform/platform.h"

namespace platform {
namespace web {

struct WebWindow {
    int number = 0;          // the canvas is "card-window-<number>"
    std::string selector;    // "#card-window-<number>"
    int glContext = 0;       // emscripten's handle of its WebGL context; 0: none
    bool minimised = false;  // the tab is hidden
};

struct State {
    int nextCanvas = 1;       // the number of the next window's canvas
    HGLRC current = nullptr;  // the context the program made current
    // EGL is set up (once), with its display and the one configuration.
    bool eglUp = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;

    // Fullscreen was asked for and not taken back; the browser leaving it, or
    // refusing it, turns the card back to its window once.
    bool fullscreenWanted = false;
    bool switchBackPending = false;

    // The page's own events (keys, the mouse, touches, focus, visibility,
    // fullscreen, leaving) are listened to, once for all windows.
    bool pageListening = false;

    // A touch anywhere on the page, from its first finger down to its last
    // finger up: where the first finger landed (in the page's CSS pixels, and
    // as a client point), whether that was on the card, and whether another
    // finger joined it (then it is no tap and no swipe).
    long touchId = -1;  // the first finger, while it is down; or -1
    bool touchSpoilt = false;
    double touchStartX = 0, touchStartY = 0;
    int touchClientX = 0, touchClientY = 0;
    bool touchOnCard = false;
    // When the last touch event came (emscripten_get_now(); no touch yet:
    // minus infinity): the left button that some browsers make of a touch
    // comes during it or just after it.
    double lastTouchAt = -1e300;

    // A lost WebGL context came back: the card makes its window and context
    // anew through the switch it already knows, Alt+Enter twice, while the
    // page's fullscreen stays as it is (the display-mode requests of these
    // two switches are answered without asking the browser). Each Alt+Enter
    // is posted once the switch before it is done, to the window it made:
    // the second, posted with the first, would go to the window the first
    // switch destroys, and be dropped (the card left believing itself
    // fullscreen, its next Alt+Enter spent on a switch nobody sees).
    int rebuildSwitches = 0;  // switches whose display-mode requests are answered here
    int rebuildToPost = 0;    // Alt+Enter of those switches not yet posted

    // The page's copy of the frame on the screen, for printing (a WebGL
    // canvas keeps none once shown). Copying every frame would halve a
    // turn's frame rate where WebGL is drawn in software; so the frame a card
    // comes to rest on is drawn once more and copied: a swap after the first
    // leaves the copy stale, and WaitMessage then asks for that frame again
    // (WM_PAINT) before it waits.
    int swaps = 0;
    bool copyStale = false;
    bool copyNextFrame = false;
};

// The backend's one state; never destroyed (exit-time clean-ups ask it).
State& S();
inline WebWindow* WebOf(WindowEntry* w) { return w ? static_cast<WebWindow*>(w->native) : nullptr; }

// --- web_events.cpp
// Sets (on) or clears the handlers of the browser's events for a window: its
// canvas' own (its WebGL context lost and given back), and the page's (keys,
// the mouse, touches, focus, visibility, fullscreen, leaving), set once and
// kept while another window is left; set, they take what the page kept from
// before (TakeEarlyInput).
void Listen(HWND window, const WebWindow& web, bool on);
// The card back to its window, as a second Alt+Enter would: the browser left
// fullscreen by itself, or refused it.
void SwitchBack();
// PeekMessageA's part: a switch back due, or the next switch of a window
// made anew, becomes Alt+Enter in the queue of the window there is now.
void PostSwitchBack();
// Whether PostSwitchBack has an Alt+Enter to post (WaitMessage does not wait then).
bool AltEnterDue();

// How a touch that ends is taken, from where its one finger landed and lifted
// (CSS pixels; a phone's thresholds, see web_events.cpp): a tap, a swipe
// toward the next spread (right to left) or the previous one, or nothing.
enum class Gesture { kNone, kTap, kForward, kBackward };
Gesture TouchGesture(double startX, double startY, double endX, double endY);

}  // namespace web
}  // namespace platform

// --- web/card_page.js: the page's side, called directly.
extern "C" {
int PageAsksForDebug();
// A step of the start-up on the page's timeline (performance.mark "card STEP").
void MarkStartUp(const char* step);
// Makes the canvas of a new window in the stage, hidden until shown; 0
// without a page to put it in.
int MakeCanvas(int number, int width, int height, const char* title);
void ShowCanvas(int number, int show);
void RemoveCanvas(int number);
void SetCanvasCursor(int number, int shown);
// The canvas' box on the page, in CSS pixels from the viewport's top left
// corner: box[0] left, box[1] top, box[2] width, box[3] height; 0 when it has
// none (not in the page, or not laid out).
int CanvasBox(int number, double* box);
// The keys, clicks and touches that came before the card listened, which
// the page kept (platform/web/card.html), handed to the card's handlers now
// listening, in their order, once the program's current call has returned.
void TakeEarlyInput();
// The WebGL context EGL made last (emscripten's EGL keeps one at a time).
int LastEglContext();
// The contexts EGL makes from here on come without WebGL's optional extensions.
void LeaveExtensionsOff();
void DeleteGlContext(int handle);
// 1 when fullscreen was asked for (the answer comes later), 0 when the
// browser has none.
int RequestStageFullscreen();
void LeaveFullscreen();
int PageIsFullscreen();
// A message box in the page: the caption and text where the card was; icon
// the box's MB_ICON* bits (the page tells the card's load messages apart).
void ShowNote(const char* caption, const char* text, int icon);
// The frame just drawn, before it is handed to the browser: the page keeps a
// copy to print (the canvas keeps none once shown). 0 when the page keeps
// none (CopyWanted).
void FrameDrawn(int number);
int CopyWanted();
// Hears of the page being discarded (not kept in the back/forward cache):
// CardPageDiscarded().
void ListenToPageLife(int on);
int AskYesNo(const char* caption, const char* text);
// The waits (ASYNCIFY): until an event has queued a message, and until the
// browser's next animation frame.
void AwaitMessage();
void AwaitAnimationFrame();
// Ends AwaitMessage's wait (after the event's handler has returned).
void WakeWaiter();
}
