// platform_sdl.cpp - the real backend of the window-system layer on Linux:
// SDL2 windows, Mesa OpenGL contexts through SDL, SDL events as window
// messages. The layer's operations are the front's (front.h); these are the
// backend's hooks, and its two waits.
//
// What its window system does here:
//   registering a class    starts SDL's video subsystem (once; it stays up until
//                          the program ends); fails without a display
//   a display mode         a mode of the requested width and height, kept for
//                          the next popup window; back to the user's mode
//                          takes every fullscreen window out of fullscreen
//   a window               SDL_CreateWindow, hidden, with an OpenGL visual of
//                          RGBA, double buffer and 16-bit depth (X11 fixes
//                          the visual when the window is made); WS_POPUP with
//                          a kept display mode makes a fullscreen window on
//                          that mode, a popup without one a borderless window;
//                          shown with SDL_ShowWindow, raised with SDL_RaiseWindow
//   a rendering context    SDL_GL_CreateContext (the previous context stays
//                          current); made current with swaps synchronised to
//                          the display's refresh so that turning pages never
//                          tears
//   SwapBuffers            SDL_GL_SwapWindow; where the display gives no
//                          vertical sync, then held to its refresh rate
//   the events             SDL's, translated into window messages (sdl_events.cpp);
//                          on X11 also X's own events SDL leaves out (a
//                          window destroyed by someone else, a button
//                          released over the window after a press elsewhere),
//                          and a termination signal, as close requests
//   WaitMessage            SDL_WaitEventTimeout until an event has become a
//                          message, or a termination signal has come
//   MessageBoxA            SDL_ShowMessageBox with real buttons; without a
//                          display the caption and text go to stderr
//   the clock              the monotonic clock
// Each window's native object is its SDL_Window, each context's its
// SDL_GLContext.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/quiet_stderr.h"
#include "platform/sdl_backend.h"

namespace platform {

namespace sdl {

State& S() {
    static State* state = new State;
    return *state;
}

void FailSdl() { Fail(SDL_GetError()); }

}  // namespace sdl

using namespace sdl;

namespace {

// The monotonic clock needs no set-up, so the page-turn clock can start
// before main.
bool Clock(std::int64_t* nanoseconds) {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *nanoseconds = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

bool StartClass(const WNDCLASSA& windowClass) {
    State& s = S();
    // The program has started the backend: from now on the termination
    // signals ask the card to end, and what it forks ends with it.
    StartEndingPlumbing();
    // The window closes through the card's own close request, never by SDL
    // deciding that the last window went away.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A click that brings the window to the front is a click like any other
    // (SDL would drop a click that comes right with the focus).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The class name is what the desktop knows the window by (X11 WM_CLASS,
    // Wayland app id).
    // SDL reads these from the environment.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", windowClass.lpszClassName, 1);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", windowClass.lpszClassName, 1);
    if (s.videoUp) return true;
    // The termination signals are the card's own (sdl_signals.cpp).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    int started;
    {
        // Looking for a display, SDL tries Wayland too, whose client library
        // complains on stderr where XDG_RUNTIME_DIR is not set.
        QuietStderr quiet;
        started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (started != 0) {
        FailSdl();
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing to anyone;
    // the card then would run unseen. Those count only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        (wanted == nullptr || SDL_strcasecmp(wanted, driver) != 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* display = SDL_getenv("DISPLAY");
        std::string why = "no display to show a window on: ";
        why += display && *display ? std::string("DISPLAY=") + display + " cannot be opened" : "DISPLAY is not set";
        Fail(why.c_str());
        return false;
    }
    // SDL's video subsystem stays up until the program ends: the fullscreen
    // switch unregisters and registers the class every time, and starting
    // SDL's X11 driver over and over now and then fails to reach a display
    // that is plainly there. It is not shut at exit either: the closing has
    // given the desktop its mode back, the X server lets go of a connection
    // when its process ends, and shutting it unloads the OpenGL driver, whose
    // never-freed caches then read as leaks of an unknown library.
    s.videoUp = true;
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) WatchX();
    // The screen saver and the monitor's power saving stay off while the card runs.
    SDL_DisableScreenSaver();
    return true;
}

std::int32_t SetMode(const DEVMODEA& mode) {
    State& s = S();
    if (!s.videoUp) {
        Fail("no display");
        return DISP_CHANGE_FAILED;
    }
    // Any colour depth will do: today's X servers offer no 16-bit modes, and
    // OpenGL renders the card the same at 24 or 32 bits.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode candidate;
        if (SDL_GetDisplayMode(0, i, &candidate) != 0) continue;
        if (candidate.w == static_cast<int>(mode.dmPelsWidth) && candidate.h == static_cast<int>(mode.dmPelsHeight)) {
            s.modeKept = true;
            s.keptMode = candidate;
            return DISP_CHANGE_SUCCESSFUL;
        }
    }
    Fail("the display offers no mode of that size");
    return DISP_CHANGE_BADMODE;
}

void RestoreMode() {
    // Back to the desktop's own mode: a fullscreen window leaves its mode.
    S().modeKept = false;
    for (auto& entry : Table().Windows()) {
        SDL_Window* sdl = SdlOf(&entry.second);
        if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(sdl, 0);
    }
}

void ShowPointer(bool shown) {
    if (S().videoUp) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void* MakeWindow(const char* title, DWORD style, int x, int y, int width, int height, int* clientWidth,
                 int* clientHeight) {
    State& s = S();
    // On X11 the OpenGL visual is fixed when the window is made, so the
    // layer's one pixel format is asked for here: RGBA, double-buffered,
    // 16-bit depth, no stencil, no accumulation.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    const bool popup = (style & WS_POPUP) != 0;
    if (popup) flags |= s.modeKept ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_BORDERLESS;
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, width, height, flags);
    if (sdl == nullptr) {
        FailSdl();
        return nullptr;
    }
    if (popup && s.modeKept && SDL_SetWindowDisplayMode(sdl, &s.keptMode) != 0) {
        FailSdl();
        SDL_DestroyWindow(sdl);
        return nullptr;
    }
    SDL_GetWindowSize(sdl, clientWidth, clientHeight);
    return sdl;
}

void WindowMade(HWND window, WindowEntry& entry) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(SdlOf(&entry), &info) && info.subsystem == SDL_SYSWM_X11) {
        S().xWindows[info.info.x11.window] = window;
    }
}

bool ShowSdlWindow(WindowEntry& entry, bool show) {
    SDL_Window* sdl = SdlOf(&entry);
    const bool wasVisible = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0;
    if (show) {
        SDL_ShowWindow(sdl);
    } else {
        SDL_HideWindow(sdl);
    }
    return wasVisible;
}

void RaiseWindow(WindowEntry& entry) { SDL_RaiseWindow(SdlOf(&entry)); }

void DestroySdlWindow(HWND, WindowEntry& entry) { SDL_DestroyWindow(SdlOf(&entry)); }

void ClientSize(WindowEntry& entry, int* width, int* height) { SDL_GetWindowSize(SdlOf(&entry), width, height); }

void PollEvents() {
    State& s = S();
    WindowTable& table = Table();
    // A termination signal, and a window someone else destroyed, are close
    // requests to the window, as from its close box.
    const HWND input = InputWindow();
    if (EndRequested() && !s.endDelivered && input != nullptr) {
        Post(input, WM_CLOSE, 0, 0);
        s.endDelivered = true;
    }
    for (HWND lost : s.lostWindows) {
        if (table.Find(lost) != nullptr) Post(lost, WM_CLOSE, 0, 0);
    }
    s.lostWindows.clear();
    if (!table.queue.HasMessages() && s.videoUp) {
        SDL_Event event;
        while (!table.queue.HasMessages() && SDL_PollEvent(&event)) Translate(event);
    }
}

int ShowMessageBox(const char* text, const char* caption, UINT type) {
    const bool yesNo = (type & 0x0F) == MB_YESNO;
    const UINT icon = type & 0xF0;
    SDL_MessageBoxData box = {};
    box.flags = icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                         : SDL_MESSAGEBOX_INFORMATION;
    box.flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = nullptr;  // no owner: the box stands alone on the desktop
    box.title = caption;
    box.message = text;
    // Return answers Yes (or OK), Escape answers No (or OK).
    const SDL_MessageBoxButtonData yesNoButtons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
    };
    const SDL_MessageBoxButtonData okButton[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"},
    };
    box.buttons = yesNo ? yesNoButtons : okButton;
    box.numbuttons = yesNo ? 2 : 1;

    // Asked to end before the box came: the card ends without it.
    if (EndRequested()) _exit(0);
    int answer = -1;
    EnterMessageBox();
    const int shown = SDL_ShowMessageBox(&box, &answer);
    LeaveMessageBox();
    const std::string reason = TakeFailure();
    if (shown == 0 && answer >= 0) return answer;
    // No box can be shown (no display): the message goes to stderr, with the
    // reason the failing step had, and a question counts as answered No.
    std::fprintf(stderr, "%s: %s\n", box.title, box.message);
    if (!reason.empty()) std::fprintf(stderr, "  (%s)\n", reason.c_str());
    std::fflush(stderr);
    return yesNo ? IDNO : IDOK;
}

void* MakeContext(WindowEntry& entry) {
    // SDL makes a new context current at once; the classic call does not, so
    // the one current before comes back.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext gl = SDL_GL_CreateContext(SdlOf(&entry));
    if (gl == nullptr) {
        FailSdl();
        return nullptr;
    }
    SDL_GL_MakeCurrent(previous ? previousWindow : nullptr, previous);
    return gl;
}

bool MakeCurrent(WindowEntry* entry, HGLRC, void* native) {
    State& s = S();
    if (entry == nullptr) {
        if (s.videoUp && SDL_GL_MakeCurrent(nullptr, nullptr) != 0) {
            FailSdl();
            return false;
        }
        return true;
    }
    if (SDL_GL_MakeCurrent(SdlOf(entry), native) != 0) {
        FailSdl();
        return false;
    }
    // Swaps wait for the display's refresh: a page turn never tears, and a
    // running turn is drawn once per refresh. A display without vertical sync
    // (Xvfb, some drivers) refuses the interval; there SwapBuffers holds each
    // frame to the display's refresh rate by the clock (60 Hz when the
    // display does not say).
    s.paceByClock = SDL_GL_SetSwapInterval(1) != 0;
    s.firstSwapPending = true;
    if (s.paceByClock) {
        SDL_DisplayMode mode;
        s.pacer.SetRate(SDL_GetWindowDisplayMode(SdlOf(entry), &mode) == 0 ? mode.refresh_rate : 0);
        s.pacer.Reset();
    }
    return true;
}

void DeleteContext(HGLRC, void* native) {
    if (SDL_GL_GetCurrentContext() == native) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(native);
}

bool HasCurrent() { return S().videoUp && SDL_GL_GetCurrentContext() != nullptr; }

}  // namespace

const Hooks& BackendHooks() {
    static const Hooks hooks = [] {
        Hooks h;
        h.clock = Clock;
        h.startClass = StartClass;
        h.setMode = SetMode;
        h.restoreMode = RestoreMode;
        h.showCursor = ShowPointer;
        h.makeWindow = MakeWindow;
        h.windowMade = WindowMade;
        h.showWindow = ShowSdlWindow;
        h.raiseWindow = RaiseWindow;
        h.destroyWindow = DestroySdlWindow;
        h.clientSize = ClientSize;
        h.pollEvents = PollEvents;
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
    WindowTable& table = Table();
    // Each event is taken and translated, as PeekMessageA does; events that
    // make no message (the pointer moving) only mean waiting on. A
    // termination signal and a window destroyed by someone else are no SDL
    // events, so the wait is cut into slices that look for them: the close
    // request they become is made by the next PeekMessageA.
    constexpr int kSliceMs = 100;
    while (s.videoUp && table.queue.Empty()) {
        if ((EndRequested() && !s.endDelivered) || !s.lostWindows.empty()) return 1;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kSliceMs) != 0) Translate(event);
    }
    return 1;
}

BOOL SwapBuffers(HDC dc) {
    State& s = S();
    WindowEntry* w = Table().WindowOfDc(dc);
    if (w == nullptr) return 0;
    SDL_GL_SwapWindow(SdlOf(w));
    if (s.firstSwapPending) {
        // Mesa's software rasteriser takes the window's size when the context
        // is made current and looks at it again only after a swap: a window
        // resized before the first swap (by a window manager placing it, say)
        // has had its first frame drawn at the old size. The window is asked
        // to draw once more; from now on every frame sees the size anew.
        s.firstSwapPending = false;
        Post(Table().WindowHandleOfDc(dc), WM_PAINT, 0, 0);
    }
    if (s.paceByClock) {
        // No vertical sync: the swap returned at once. Waiting here for the
        // next refresh is what a synchronised swap would have done.
        std::int64_t now = 0;
        QueryPerformanceCounter(&now);
        const std::int64_t wake = s.pacer.WakeTime(now);
        if (wake > now) {
            timespec until;
            until.tv_sec = static_cast<time_t>(wake / 1000000000);
            until.tv_nsec = static_cast<long>(wake % 1000000000);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            }
        }
    }
    return 1;
}

}  // namespace platform
