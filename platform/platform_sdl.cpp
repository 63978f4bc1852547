// platform_sdl.cpp - the real backend of the window-system layer: SDL2 windows,
// Mesa OpenGL contexts through SDL, SDL events as window messages.
//
// What each operation is here:
//   GetModuleHandleA       a fixed, non-null handle for the program
//   RegisterClassA         starts SDL's video subsystem (once; it stays up until
//                          the program ends) and remembers the class (name,
//                          procedure); fails without a display
//   UnregisterClassA       forgets the class; fails when it is not registered
//   ChangeDisplaySettingsA looks for a display mode of the requested width and
//                          height and keeps it for the next popup window;
//                          null gives the desktop its own mode back
//   ShowCursor             a display counter, as the classic call keeps it;
//                          the pointer shows while it is 0 or more
//   AdjustWindowRectEx     leaves the rectangle as it is: the window manager
//                          draws its frame outside the client area and puts
//                          the frame's corner where the window is placed
//   CreateWindowExA        SDL_CreateWindow, hidden, with an OpenGL visual of
//                          RGBA, double buffer and 16-bit depth (X11 fixes
//                          the visual when the window is made); WS_POPUP with
//                          a kept display mode makes a fullscreen window on
//                          that mode, a popup without one a borderless window
//   ShowWindow             SDL_ShowWindow; SetForegroundWindow SDL_RaiseWindow
//   GetDC / ReleaseDC      the window's drawing surface (a handle only)
//   ChoosePixelFormat      checks the request against what the layer gives
//   SetPixelFormat         records the choice, once per window
//   wglCreateContext       SDL_GL_CreateContext (the previous context stays current)
//   wglMakeCurrent         SDL_GL_MakeCurrent, with swaps synchronised to the
//                          display's refresh so that turning pages never tears
//   SwapBuffers            SDL_GL_SwapWindow; where the display gives no
//                          vertical sync, then held to its refresh rate
//   PeekMessageA           SDL's events, translated into window messages;
//                          on X11 also X's own events SDL leaves out (a
//                          window destroyed by someone else, a button
//                          released over the window after a press elsewhere),
//                          and a termination signal, as close requests
//   WaitMessage            SDL_WaitEventTimeout until an event has become a
//                          message, or a termination signal has come
//   MessageBoxA            SDL_ShowMessageBox with real buttons; without a
//                          display the caption and text go to stderr
//   QueryPerformance*      the monotonic clock, in nanoseconds
//
// The windows, device contexts, rendering contexts, the class, the queue and
// the messages sent from window operations (platform.h's rules) are the shared
// emulation, window_table.h; each window's native object is its SDL_Window,
// each context's its SDL_GLContext. This file holds the operations; the
// translation of events and the end-of-program plumbing have files of their
// own (sdl_backend.h).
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

void Fail(const char* why) { S().reason = why ? why : ""; }
void FailSdl() { Fail(SDL_GetError()); }

void Post(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Table().queue.Post(MSG{handle, message, wParam, lParam});
}

LPARAM SizeParam(int width, int height) {
    return MAKELPARAM(static_cast<WORD>(width < 0 ? 0 : width), static_cast<WORD>(height < 0 ? 0 : height));
}

}  // namespace sdl

using namespace sdl;

namespace {

void ApplyCursor() {
    if (S().videoUp) SDL_ShowCursor(Table().CursorCounter() >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

// ---------------------------------------------------------------------------
// kernel32
// ---------------------------------------------------------------------------
HINSTANCE GetModuleHandleA(const char* moduleName) {
    static int module;  // any stable, non-null address names this program
    return moduleName ? nullptr : reinterpret_cast<HINSTANCE>(&module);
}

// The monotonic clock needs no set-up, so the page-turn clock can start
// before main.
BOOL QueryPerformanceCounter(std::int64_t* count) {
    if (count == nullptr) return 0;
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        *count = 0;
        return 0;
    }
    *count = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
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
BOOL RegisterClassA(const WNDCLASSA* windowClass) {
    State& s = S();
    // The program has started the backend: from now on the termination
    // signals ask the card to end, and what it forks ends with it.
    StartEndingPlumbing();
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr) {
        Fail("incomplete window class");
        return 0;
    }
    if (s.table.ClassRegistered()) {
        Fail("the window class is already registered");
        return 0;
    }
    // The window closes through the card's own close request, never by SDL
    // deciding that the last window went away.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A click that brings the window to the front is a click like any other
    // (SDL would drop a click that comes right with the focus).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The class name is what the desktop knows the window by (X11 WM_CLASS,
    // Wayland app id).
    // SDL reads these from the environment.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", windowClass->lpszClassName, 1);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", windowClass->lpszClassName, 1);
    if (s.videoUp) {
        s.table.AddClass(windowClass);
        ApplyCursor();
        return 1;
    }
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
        return 0;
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
        return 0;
    }
    s.videoUp = true;
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) WatchX();
    // The screen saver and the monitor's power saving stay off while the card runs.
    SDL_DisableScreenSaver();
    s.table.AddClass(windowClass);
    ApplyCursor();
    return 1;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    if (!Table().RemoveClass(className)) {
        Fail("the window class is not registered");
        return 0;
    }
    // SDL's video subsystem stays up until the program ends: the fullscreen
    // switch unregisters and registers the class every time, and starting
    // SDL's X11 driver over and over now and then fails to reach a display
    // that is plainly there. It is not shut at exit either: the closing has
    // given the desktop its mode back, the X server lets go of a connection
    // when its process ends, and shutting it unloads the OpenGL driver, whose
    // never-freed caches then read as leaks of an unknown library.
    return 1;
}

std::int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, DWORD) {
    State& s = S();
    if (mode == nullptr) {
        // Back to the desktop's own mode: a fullscreen window leaves its mode.
        s.modeKept = false;
        for (auto& entry : s.table.Windows()) {
            SDL_Window* sdl = SdlOf(&entry.second);
            if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(sdl, 0);
        }
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (mode->dmSize != 156 || (mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) != (DM_PELSWIDTH | DM_PELSHEIGHT)) {
        Fail("incomplete display-mode request");
        return DISP_CHANGE_BADMODE;
    }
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
        if (candidate.w == static_cast<int>(mode->dmPelsWidth) && candidate.h == static_cast<int>(mode->dmPelsHeight)) {
            s.modeKept = true;
            s.keptMode = candidate;
            return DISP_CHANGE_SUCCESSFUL;
        }
    }
    Fail("the display offers no mode of that size");
    return DISP_CHANGE_BADMODE;
}

int ShowCursor(BOOL show) {
    const int counter = Table().ShowCursor(show != 0);
    ApplyCursor();
    return counter;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
    // The frame is the window manager's and lies outside the client area.
    return rect != nullptr;
}

HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND, void*, HINSTANCE, void*) {
    State& s = S();
    if (!s.table.IsClass(className)) {
        Fail("the window class is not registered");
        return nullptr;
    }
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
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
    if (sdl == nullptr) {
        FailSdl();
        return nullptr;
    }
    if (popup && s.modeKept && SDL_SetWindowDisplayMode(sdl, &s.keptMode) != 0) {
        FailSdl();
        SDL_DestroyWindow(sdl);
        return nullptr;
    }
    int clientWidth = 0, clientHeight = 0;
    SDL_GetWindowSize(sdl, &clientWidth, &clientHeight);
    HWND handle = s.table.AddWindow(sdl, clientWidth, clientHeight);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11) s.xWindows[info.info.x11.window] = handle;
    // A new window reports its client size while it is being created.
    s.table.Send(handle, WM_SIZE, SIZE_RESTORED, SizeParam(clientWidth, clientHeight));
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    if (!Table().Destroy(handle, [](WindowEntry& w) { SDL_DestroyWindow(SdlOf(&w)); })) {
        Fail("no such window");
        return 0;
    }
    return 1;
}

BOOL ShowWindow(HWND handle, int command) {
    WindowEntry* w = Table().Find(handle);
    if (w == nullptr) return 0;
    SDL_Window* sdl = SdlOf(w);
    const bool wasVisible = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0;
    if (command == SW_HIDE) {
        SDL_HideWindow(sdl);
    } else {
        SDL_ShowWindow(sdl);
        Table().Send(handle, WM_ACTIVATE, WA_ACTIVE, 0);
    }
    return wasVisible;
}

BOOL SetForegroundWindow(HWND handle) {
    WindowEntry* w = Table().Find(handle);
    if (w == nullptr) return 0;
    SDL_RaiseWindow(SdlOf(w));
    return 1;
}

HWND SetFocus(HWND handle) {
    // Raising the window asked the window manager for the focus already.
    return Table().Find(handle) ? handle : nullptr;
}

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // The defaults a close request goes through (Alt+F4 among them: without a
    // window manager nobody else turns it into one); everything else has none.
    return Table().DefaultProcessing(handle, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// user32: the message queue
// ---------------------------------------------------------------------------
BOOL PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags) {
    State& s = S();
    if (message == nullptr) return 0;
    // A termination signal, and a window someone else destroyed, are close
    // requests to the window, as from its close box.
    const HWND last = s.table.LastWindow();
    if (EndRequested() && !s.endDelivered && s.table.Find(last) != nullptr) {
        Post(last, WM_CLOSE, 0, 0);
        s.endDelivered = true;
    }
    for (HWND lost : s.lostWindows) {
        if (s.table.Find(lost) != nullptr) Post(lost, WM_CLOSE, 0, 0);
    }
    s.lostWindows.clear();
    if (!s.table.queue.HasMessages() && s.videoUp) {
        SDL_Event event;
        while (!s.table.queue.HasMessages() && SDL_PollEvent(&event)) Translate(event);
    }
    return s.table.queue.Take(message, removeFlags) ? 1 : 0;
}

BOOL WaitMessage() {
    State& s = S();
    // Each event is taken and translated, as PeekMessageA does; events that
    // make no message (the pointer moving) only mean waiting on. A
    // termination signal and a window destroyed by someone else are no SDL
    // events, so the wait is cut into slices that look for them: the close
    // request they become is made by the next PeekMessageA.
    constexpr int kSliceMs = 100;
    while (s.videoUp && s.table.queue.Empty()) {
        if ((EndRequested() && !s.endDelivered) || !s.lostWindows.empty()) return 1;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kSliceMs) != 0) Translate(event);
    }
    return 1;
}

BOOL TranslateMessage(const MSG* message) {
    // Character messages are of no use to the card; nothing is added.
    return message != nullptr && message->message == WM_KEYDOWN;
}

LRESULT DispatchMessageA(const MSG* message) {
    // Messages of a window destroyed since they were queued are dropped.
    return Table().Dispatch(message);
}

void PostQuitMessage(int exitCode) { Table().queue.PostQuit(exitCode); }

// ---------------------------------------------------------------------------
// user32: message boxes
// ---------------------------------------------------------------------------
int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
    State& s = S();
    const bool yesNo = (type & 0x0F) == MB_YESNO;
    const UINT icon = type & 0xF0;
    SDL_MessageBoxData box = {};
    box.flags = icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                         : SDL_MESSAGEBOX_INFORMATION;
    box.flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = nullptr;  // no owner: the box stands alone on the desktop
    box.title = caption ? caption : "";
    box.message = text ? text : "";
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
    if (shown == 0 && answer >= 0) {
        s.reason.clear();
        return answer;
    }
    // No box can be shown (no display): the message goes to stderr, with the
    // reason the failing step had, and a question counts as answered No.
    std::fprintf(stderr, "%s: %s\n", box.title, box.message);
    if (!s.reason.empty()) std::fprintf(stderr, "  (%s)\n", s.reason.c_str());
    std::fflush(stderr);
    s.reason.clear();
    return yesNo ? IDNO : IDOK;
}

// ---------------------------------------------------------------------------
// gdi32 and wgl
// ---------------------------------------------------------------------------
HDC GetDC(HWND handle) {
    HDC dc = Table().TakeDc(handle);
    if (dc == nullptr) Fail("no such window");
    return dc;
}

int ReleaseDC(HWND handle, HDC dc) {
    if (!Table().ReleaseDc(handle, dc)) {
        Fail("the drawing surface does not belong to the window");
        return 0;
    }
    return 1;
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    if (Table().WindowOfDc(dc) == nullptr || request == nullptr) {
        Fail("no drawing surface");
        return 0;
    }
    // The layer's one format: RGBA, double-buffered, drawn to a window by
    // OpenGL, at most 16 bits of depth and nothing else (see CreateWindowExA).
    const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (request->nSize != sizeof(PIXELFORMATDESCRIPTOR) || request->nVersion != 1 ||
        (request->dwFlags & needed) != needed || (request->dwFlags & ~(needed | PFD_DOUBLEBUFFER)) != 0 ||
        request->iPixelType != PFD_TYPE_RGBA || request->cColorBits > 32 || request->cDepthBits > 16 ||
        request->cStencilBits != 0 || request->cAccumBits != 0 || request->cAuxBuffers != 0 ||
        request->iLayerType != PFD_MAIN_PLANE) {
        Fail("no pixel format of that kind: RGBA, double-buffered, 16-bit depth only");
        return 0;
    }
    return WindowTable::kPixelFormat;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    WindowEntry* w = Table().WindowOfDc(dc);
    if (w != nullptr && w->pixelFormat != 0) {
        Fail("the window's pixel format is already set");
        return 0;
    }
    if (request == nullptr || !Table().SetPixelFormat(dc, format)) {
        Fail("no such pixel format");
        return 0;
    }
    return 1;
}

BOOL SwapBuffers(HDC dc) {
    State& s = S();
    WindowEntry* w = s.table.WindowOfDc(dc);
    if (w == nullptr) return 0;
    SDL_GL_SwapWindow(SdlOf(w));
    if (s.firstSwapPending) {
        // Mesa's software rasteriser takes the window's size when the context
        // is made current and looks at it again only after a swap: a window
        // resized before the first swap (by a window manager placing it, say)
        // has had its first frame drawn at the old size. The window is asked
        // to draw once more; from now on every frame sees the size anew.
        s.firstSwapPending = false;
        Post(s.table.WindowHandleOfDc(dc), WM_PAINT, 0, 0);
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

HGLRC wglCreateContext(HDC dc) {
    WindowEntry* w = Table().WindowOfDc(dc);
    if (w == nullptr || w->pixelFormat == 0) {
        Fail("the drawing surface has no pixel format");
        return nullptr;
    }
    // SDL makes a new context current at once; the classic call does not, so
    // the one current before comes back.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext gl = SDL_GL_CreateContext(SdlOf(w));
    if (gl == nullptr) {
        FailSdl();
        return nullptr;
    }
    SDL_GL_MakeCurrent(previous ? previousWindow : nullptr, previous);
    return Table().AddContext(dc, gl);
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    State& s = S();
    if (context == nullptr) {
        if (s.videoUp && SDL_GL_MakeCurrent(nullptr, nullptr) != 0) {
            FailSdl();
            return 0;
        }
        return 1;
    }
    ContextEntry* c = s.table.FindContext(context);
    WindowEntry* w = s.table.WindowOfDc(dc);
    if (c == nullptr || w == nullptr) {
        Fail("no such context or drawing surface");
        return 0;
    }
    if (SDL_GL_MakeCurrent(SdlOf(w), c->native) != 0) {
        FailSdl();
        return 0;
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
        s.pacer.SetRate(SDL_GetWindowDisplayMode(SdlOf(w), &mode) == 0 ? mode.refresh_rate : 0);
        s.pacer.Reset();
    }
    return 1;
}

BOOL wglDeleteContext(HGLRC context) {
    ContextEntry* c = Table().FindContext(context);
    if (c == nullptr) {
        Fail("no such context");
        return 0;
    }
    if (SDL_GL_GetCurrentContext() == c->native) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(c->native);
    Table().RemoveContext(context);
    return 1;
}

bool HasCurrentContext() { return S().videoUp && SDL_GL_GetCurrentContext() != nullptr; }

}  // namespace platform
