// sdl_events.cpp - the SDL backend's event translation: SDL's events, and on
// X11 the few of X's own that SDL leaves out, become the window messages of
// platform.h at the end of the backend's queue.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "platform/sdl_backend.h"
#include "platform/sdl_keys.h"

namespace platform {
namespace sdl {

namespace {

// X errors about a window of the card that someone else destroyed (xdotool
// windowclose, a session killing its windows) say only that it is gone: every
// drawing call on it fails until the card has closed it. The window is told
// to close; other errors go to the handler that was there before (SDL's,
// which ends the program as Xlib's own does).
int (*previousXErrorHandler)(Display*, XErrorEvent*) = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
    State& s = S();
    auto it = s.xWindows.find(error->resourceid);
    const bool aboutAWindow = error->error_code == BadWindow || error->error_code == BadDrawable ||
                              error->error_code >= 128;  // an extension's (GLX's bad drawable)
    if (it != s.xWindows.end() && aboutAWindow) {
        if (Table().Find(it->second) != nullptr) s.lostWindows.insert(it->second);
        return 0;
    }
    return previousXErrorHandler != nullptr ? previousXErrorHandler(display, error) : 0;
}

HWND HandleOfSdlWindow(Uint32 sdlId) {
    for (auto& entry : Table().Windows()) {
        if (SDL_GetWindowID(SdlOf(&entry.second)) == sdlId) return reinterpret_cast<HWND>(entry.first);
    }
    return nullptr;
}

void PostKey(HWND handle, const SDL_KeyboardEvent& event) {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    if (SdlKeyToMessage(event.keysym.scancode, event.type == SDL_KEYDOWN, event.repeat != 0,
                        (event.keysym.mod & KMOD_ALT) != 0, (event.keysym.mod & KMOD_NUM) != 0, &message, &wParam,
                        &lParam)) {
        Post(handle, message, wParam, lParam);
    }
}

// Shift and Ctrl as a mouse message's flags report them.
WPARAM Modifiers() {
    const SDL_Keymod mod = SDL_GetModState();
    WPARAM flags = 0;
    if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mod & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

HWND HandleOfXWindow(unsigned long xWindow) {
    auto it = S().xWindows.find(xWindow);
    return (it != S().xWindows.end() && Table().Find(it->second) != nullptr) ? it->second : nullptr;
}

// A button going down or up at (x, y) of the window's client area (the
// front's rule drops a release outside it, which SDL reports too).
void PostSdlButton(HWND handle, bool down, int button, int x, int y) {
    if (button != SDL_BUTTON_LEFT && button != SDL_BUTTON_RIGHT) return;
    PostButton(handle, down, button == SDL_BUTTON_RIGHT, x, y, Modifiers());
}

// What SDL does not report of X's own events: a window destroyed by someone
// else, and the release of a button pressed outside the card's windows (SDL
// drops a release it saw no press for).
void TranslateX(const XEvent& x) {
    State& s = S();
    if (x.type == DestroyNotify) {
        HWND handle = HandleOfXWindow(x.xdestroywindow.window);
        if (handle != nullptr) s.lostWindows.insert(handle);
    } else if (x.type == ButtonPress) {
        if (HandleOfXWindow(x.xbutton.window) != nullptr) s.buttonsPressedHere.insert(x.xbutton.button);
    } else if (x.type == ButtonRelease) {
        HWND handle = HandleOfXWindow(x.xbutton.window);
        const bool pressedHere = s.buttonsPressedHere.erase(x.xbutton.button) > 0;
        // X numbers the buttons as SDL does: 1 left, 3 right.
        if (handle != nullptr && !pressedHere) {
            PostSdlButton(handle, false, static_cast<int>(x.xbutton.button), x.xbutton.x, x.xbutton.y);
        }
    }
}

}  // namespace

void WatchX() {
    // X's own events for what SDL does not report (TranslateX), and the
    // errors of a window destroyed by someone else.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    previousXErrorHandler = XSetErrorHandler(OnXError);
}

void Translate(const SDL_Event& event) {
    WindowTable& table = Table();
    const HWND last = table.LastWindow();
    switch (event.type) {
    case SDL_QUIT: {
        // The desktop asks the program to end (SIGTERM, a session logout):
        // a close request to the window, as from its close box.
        if (table.Find(last) != nullptr) Post(last, WM_CLOSE, 0, 0);
        break;
    }
    case SDL_WINDOWEVENT: {
        HWND handle = HandleOfSdlWindow(event.window.windowID);
        if (handle == nullptr) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Post(handle, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // Part of the window was uncovered or shown: it needs drawing again.
            Post(handle, WM_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            Post(handle, WM_SIZE, SIZE_RESTORED, SizeParam(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            Post(handle, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
            Post(handle, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED: {
            int width = 0, height = 0;
            SDL_GetWindowSize(SdlOf(table.Find(handle)), &width, &height);
            Post(handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
            Post(handle, WM_SIZE, SIZE_RESTORED, SizeParam(width, height));
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            const WORD minimised = (SDL_GetWindowFlags(SdlOf(table.Find(handle))) & SDL_WINDOW_MINIMIZED) ? 1 : 0;
            const WORD state = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? WA_ACTIVE : WA_INACTIVE;
            Post(handle, WM_ACTIVATE, MAKEWPARAM(state, minimised), 0);
            break;
        }
        default:
            break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        HWND handle = HandleOfSdlWindow(event.key.windowID);
        // SDL's X11 driver settles the keyboard focus a moment after the
        // window gets it, and keys typed in between name no window. The card
        // has one window: they are its keys.
        if (handle == nullptr && event.key.windowID == 0) handle = last;
        if (table.Find(handle) != nullptr) PostKey(handle, event.key);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND handle = HandleOfSdlWindow(event.button.windowID);
        // As with keys: a click before SDL has settled the pointer's window
        // names none, and the card's one window is meant.
        if (handle == nullptr && event.button.windowID == 0) handle = last;
        if (table.Find(handle) == nullptr) break;
        PostSdlButton(handle, event.type == SDL_MOUSEBUTTONDOWN, event.button.button, event.button.x, event.button.y);
        break;
    }
    case SDL_SYSWMEVENT:
        if (event.syswm.msg != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
            TranslateX(event.syswm.msg->msg.x11.event);
        }
        break;
    default:
        break;
    }
}
}  // namespace sdl
}  // namespace platform
