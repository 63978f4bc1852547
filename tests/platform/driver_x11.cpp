// driver_x11.cpp - the conformance suite's desktop for the SDL backend on an
// X server of the test's own (Xvfb, no window manager): key presses and
// clicks are real X input made with XTest, and the close request is the
// WM_DELETE_WINDOW message a window manager sends for the close box. The
// layer's windows are found by their title.
#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/platform/conformance_driver.h"

using namespace platform;

namespace {

Display* display = nullptr;
const char* const kTitle = "Layer conformance";

// The top-level X window with the suite's title, waiting until it is
// viewable (mapping is asynchronous); None after a few seconds.
Window FindShownWindow() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = None;
        if (XQueryTree(display, root, &root, &parent, &children, &count)) {
            for (unsigned int i = count; i-- > 0 && found == None;) {
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) && name != nullptr) {
                    XWindowAttributes attributes;
                    if (std::strcmp(name, kTitle) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
                        attributes.map_state == IsViewable) {
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            if (children) XFree(children);
        }
        if (found != None) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return None;
}

KeySym KeySymOf(WPARAM vk) {
    switch (vk) {
    case VK_RIGHT: return XK_Right;
    case VK_LEFT: return XK_Left;
    case VK_SPACE: return XK_space;
    case VK_ESCAPE: return XK_Escape;
    case VK_RETURN: return XK_Return;
    case VK_MENU: return XK_Alt_L;
    case VK_SHIFT: return XK_Shift_L;
    default:
        if (vk >= 'A' && vk <= 'Z') return XK_a + static_cast<KeySym>(vk - 'A');
        return NoSymbol;
    }
}

// The pointer over the window's client point (x, y), the keyboard focus on it.
bool PointAt(Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child)) return false;
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return true;
}

}  // namespace

namespace driver {

bool Start(std::string* why) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        *why = "no X display to drive (DISPLAY is not set or cannot be opened)";
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        *why = "the X server has no XTest extension";
        return false;
    }
    return true;
}

void Reset() {}

bool PressKeys(HWND, const std::vector<WPARAM>& keys) {
    const Window window = FindShownWindow();
    if (window == None) return false;
    // Away from the window first, so the pointer's entry is no part of the keys.
    if (!PointAt(window, 1, 1)) return false;
    std::vector<KeyCode> codes;
    for (WPARAM vk : keys) {
        const KeyCode code = XKeysymToKeycode(display, KeySymOf(vk));
        if (code == 0) return false;
        codes.push_back(code);
    }
    for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XSync(display, False);
    return true;
}

bool Click(HWND, int x, int y, bool right) {
    const Window window = FindShownWindow();
    if (window == None || !PointAt(window, x, y)) return false;
    const unsigned int button = right ? 3 : 1;
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    return true;
}

bool Drag(HWND, int fromX, int fromY, int toX, int toY) {
    const Window window = FindShownWindow();
    if (window == None || !PointAt(window, fromX, fromY)) return false;
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    // Moved while the button is down: the window keeps the pointer grab, and
    // the release is reported to it wherever it happens.
    int rootX = 0, rootY = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), toX, toY, &rootX, &rootY, &child)) {
        return false;
    }
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    return true;
}

bool RequestClose(HWND) {
    const Window window = FindShownWindow();
    if (window == None) return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(display, window, False, NoEventMask, &event)) return false;
    XSync(display, False);
    return true;
}

// SDL's events become messages of the one queue, behind those posted before.
bool HideAndShowAgain(HWND) { return false; }  // no window manager on the test's X server

// What the backend last told SDL, which puts a blank cursor on its windows
// while the pointer is hidden.
bool PointerShown(HWND, bool* shown) {
    *shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    return true;
}

bool InputBeforeQuit() { return true; }

}  // namespace driver
