// platform_win32.cpp - the native backend of the window-system layer on
// Windows: every operation is the Win32 / GDI / WGL / kernel32 call of the
// same name, with the layer's types handed across unchanged in meaning.
//
// What the layer's types are here:
//   HINSTANCE, HWND, HDC, HGLRC   the real handles, carried in the layer's
//                                 opaque pointer types
//   messages, virtual keys,       the platform's own values (the layer was
//   styles, flags, results        written with them)
//   WNDCLASSA                     the stock icon and cursor names become
//                                 LoadIconA / LoadCursorA(NULL, ...)
//   MSG                           hwnd, message, wParam and lParam of the
//                                 platform's record (time and point are kept
//                                 for TranslateMessage and DispatchMessageA)
//   DEVMODEA, PIXELFORMATDESCRIPTOR, RECT  copied field by field
// A window procedure of the layer is called through one procedure of the
// platform's (the calling conventions and types differ in name only), looked
// up by the window's class.
//
// Like every file of the Windows build that includes <windows.h>, this one
// names the layer's things with platform:: and the platform's with ::, so
// neither set of names can stand for the other.
//
// This backend is the reference for what the user sees; how the others differ
// from it is platform.h's table.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/frame_pacer.h"
#include "platform/platform.h"

namespace {

static_assert(sizeof(::DEVMODEA) == platform::kDevModeSize, "the display-mode record has the platform's size");
static_assert(sizeof(::PIXELFORMATDESCRIPTOR) == sizeof(platform::PIXELFORMATDESCRIPTOR),
              "the pixel-format request has the platform's layout");
static_assert(sizeof(platform::WPARAM) == sizeof(::WPARAM) && sizeof(platform::LPARAM) == sizeof(::LPARAM) &&
                  sizeof(platform::LRESULT) == sizeof(::LRESULT),
              "message parameters have the platform's widths");

// The layer's window procedure of each registered class.
struct RegisteredClass {
    ATOM atom;
    std::string name;
    platform::WNDPROC proc;
};

// Frames are never presented faster than the display shows them. Where the
// driver synchronises swaps with the display, consecutive swaps already come
// a refresh period apart and nothing more happens; where it does not (no
// swap control, control refused or ignored, as under Wine on a virtual X
// server), SwapBuffers holds each frame to the series of deadlines the pacer
// keeps, a refresh period apart, less a little slack (FramePacer::HoldTime).
// The turn's clock is the performance counter, which none of this touches.
constexpr std::int64_t kPacingSlack = 1000000;  // 1 ms

// The backend's one state: everything it keeps between calls.
struct State {
    std::vector<RegisteredClass> classes;

    // The last message PeekMessageA handed out, whole, so that TranslateMessage
    // and DispatchMessageA see its time and point too.
    ::MSG lastPeeked = {};

    FramePacer pacer;         // at the display's refresh rate, set with each current context
    HANDLE timer = nullptr;   // made at the first hold; Sleep counts in 15.6 ms ticks
    bool timerTried = false;
};

State& S() {
    // Never destroyed, as the other backends' state: exit-time clean-ups
    // still reach it.
    static State* state = new State;
    return *state;
}

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

std::int64_t NowNanoseconds() {
    LARGE_INTEGER count, frequency;
    if (!::QueryPerformanceCounter(&count) || !::QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
        return static_cast<std::int64_t>(::GetTickCount64()) * 1000000;
    }
    const std::int64_t f = frequency.QuadPart;
    return (count.QuadPart / f) * 1000000000 + (count.QuadPart % f) * 1000000000 / f;
}

void SleepNanoseconds(std::int64_t span) {
    if (span <= 0) return;
    State& s = S();
    if (!s.timerTried) {
        s.timerTried = true;
        // A high-resolution timer (Windows 10 1803 on) wakes within a
        // fraction of a millisecond; older systems get the ordinary one.
        s.timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                           TIMER_ALL_ACCESS);
        if (s.timer == nullptr) s.timer = ::CreateWaitableTimerW(nullptr, TRUE, nullptr);
    }
    LARGE_INTEGER due;
    due.QuadPart = -(span / 100);  // relative, in units of 100 ns
    if (s.timer != nullptr && ::SetWaitableTimer(s.timer, &due, 0, nullptr, nullptr, FALSE)) {
        ::WaitForSingleObject(s.timer, INFINITE);
    } else {
        ::Sleep(static_cast<DWORD>(span / 1000000));
    }
}

::HWND Native(platform::HWND w) { return reinterpret_cast<::HWND>(w); }
::HDC Native(platform::HDC dc) { return reinterpret_cast<::HDC>(dc); }
::HGLRC Native(platform::HGLRC rc) { return reinterpret_cast<::HGLRC>(rc); }
::HINSTANCE Native(platform::HINSTANCE i) { return reinterpret_cast<::HINSTANCE>(i); }
platform::HWND Layer(::HWND w) { return reinterpret_cast<platform::HWND>(w); }

platform::WNDPROC ProcOfClass(ATOM atom) {
    for (const RegisteredClass& c : S().classes) {
        if (c.atom == atom) return c.proc;
    }
    return nullptr;
}

// Class names compare as the system compares them: without regard to case.
bool SameName(const std::string& a, const char* b) { return ::lstrcmpiA(a.c_str(), b) == 0; }

// The one window procedure the platform calls for every class of the layer:
// hands the message on to the class's procedure of the layer. Messages that
// arrive before the class is known (none in practice) get the default.
LRESULT CALLBACK Dispatch(::HWND window, UINT message, ::WPARAM wParam, ::LPARAM lParam) {
    const ATOM atom = static_cast<ATOM>(::GetClassLongPtrA(window, GCW_ATOM));
    platform::WNDPROC proc = ProcOfClass(atom);
    if (proc == nullptr) return ::DefWindowProcA(window, message, wParam, lParam);
    return proc(Layer(window), message, static_cast<platform::WPARAM>(wParam), static_cast<platform::LPARAM>(lParam));
}

// The stock icon and cursor the layer names (by their Win32 names) as the
// system's own; any other name gives none.
HICON StockIcon(const char* name) {
    if (name != nullptr && std::strcmp(name, "IDI_WINLOGO") == 0) return ::LoadIconA(nullptr, IDI_WINLOGO);
    if (name != nullptr && std::strcmp(name, "IDI_APPLICATION") == 0) return ::LoadIconA(nullptr, IDI_APPLICATION);
    return nullptr;
}

HCURSOR StockCursor(const char* name) {
    if (name != nullptr && std::strcmp(name, "IDC_ARROW") == 0) return ::LoadCursorA(nullptr, IDC_ARROW);
    return nullptr;
}

// The platform's record of a message of the layer: the one last handed out
// when it is that one, else the message with the present time and point.
::MSG NativeMessage(const platform::MSG& message) {
    const ::MSG& last = S().lastPeeked;
    if (Layer(last.hwnd) == message.hwnd && last.message == message.message &&
        static_cast<platform::WPARAM>(last.wParam) == message.wParam &&
        static_cast<platform::LPARAM>(last.lParam) == message.lParam) {
        return last;
    }
    ::MSG native = {};
    native.hwnd = Native(message.hwnd);
    native.message = message.message;
    native.wParam = message.wParam;
    native.lParam = message.lParam;
    native.time = static_cast<DWORD>(::GetMessageTime());
    ::GetCursorPos(&native.pt);
    return native;
}

void CopyPixelFormat(const platform::PIXELFORMATDESCRIPTOR& from, ::PIXELFORMATDESCRIPTOR* to) {
    std::memset(to, 0, sizeof *to);
    to->nSize = from.nSize;
    to->nVersion = from.nVersion;
    to->dwFlags = from.dwFlags;
    to->iPixelType = from.iPixelType;
    to->cColorBits = from.cColorBits;
    to->cRedBits = from.cRedBits;
    to->cRedShift = from.cRedShift;
    to->cGreenBits = from.cGreenBits;
    to->cGreenShift = from.cGreenShift;
    to->cBlueBits = from.cBlueBits;
    to->cBlueShift = from.cBlueShift;
    to->cAlphaBits = from.cAlphaBits;
    to->cAlphaShift = from.cAlphaShift;
    to->cAccumBits = from.cAccumBits;
    to->cAccumRedBits = from.cAccumRedBits;
    to->cAccumGreenBits = from.cAccumGreenBits;
    to->cAccumBlueBits = from.cAccumBlueBits;
    to->cAccumAlphaBits = from.cAccumAlphaBits;
    to->cDepthBits = from.cDepthBits;
    to->cStencilBits = from.cStencilBits;
    to->cAuxBuffers = from.cAuxBuffers;
    to->iLayerType = from.iLayerType;
    to->bReserved = from.bReserved;
    to->dwLayerMask = from.dwLayerMask;
    to->dwVisibleMask = from.dwVisibleMask;
    to->dwDamageMask = from.dwDamageMask;
}

}  // namespace

// ---------------------------------------------------------------------------
// kernel32
// ---------------------------------------------------------------------------
platform::HINSTANCE platform::GetModuleHandleA(const char* moduleName) {
    return reinterpret_cast<platform::HINSTANCE>(::GetModuleHandleA(moduleName));
}

platform::BOOL platform::QueryPerformanceCounter(std::int64_t* count) {
    if (count == nullptr) return 0;
    LARGE_INTEGER value;
    if (!::QueryPerformanceCounter(&value)) {
        *count = 0;
        return 0;
    }
    *count = value.QuadPart;
    return 1;
}

platform::BOOL platform::QueryPerformanceFrequency(std::int64_t* frequency) {
    if (frequency == nullptr) return 0;
    LARGE_INTEGER value;
    if (!::QueryPerformanceFrequency(&value)) {
        *frequency = 0;
        return 0;
    }
    *frequency = value.QuadPart;
    return 1;
}

// ---------------------------------------------------------------------------
// user32: classes, display mode, cursor, windows
// ---------------------------------------------------------------------------
platform::BOOL platform::RegisterClassA(const platform::WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ::WNDCLASSA native = {};
    native.style = windowClass->style;
    native.lpfnWndProc = Dispatch;
    native.cbClsExtra = windowClass->cbClsExtra;
    native.cbWndExtra = windowClass->cbWndExtra;
    native.hInstance = Native(windowClass->hInstance);
    native.hIcon = StockIcon(windowClass->hIcon);
    native.hCursor = StockCursor(windowClass->hCursor);
    native.hbrBackground = nullptr;  // the layer never erases a background
    native.lpszMenuName = nullptr;
    native.lpszClassName = windowClass->lpszClassName;
    const ATOM atom = ::RegisterClassA(&native);
    if (atom == 0) return 0;
    S().classes.push_back(RegisteredClass{atom, windowClass->lpszClassName, windowClass->lpfnWndProc});
    return 1;
}

platform::BOOL platform::UnregisterClassA(const char* className, platform::HINSTANCE instance) {
    if (!::UnregisterClassA(className, Native(instance))) return 0;
    std::vector<RegisteredClass>& classes = S().classes;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        if (className != nullptr && SameName(classes[i].name, className)) {
            classes.erase(classes.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    return 1;
}

std::int32_t platform::ChangeDisplaySettingsA(const platform::DEVMODEA* mode, platform::DWORD flags) {
    if (mode == nullptr) return ::ChangeDisplaySettingsA(nullptr, flags);
    ::DEVMODEA native;
    std::memset(&native, 0, sizeof native);
    native.dmSize = mode->dmSize;
    native.dmFields = mode->dmFields;
    native.dmBitsPerPel = mode->dmBitsPerPel;
    native.dmPelsWidth = mode->dmPelsWidth;
    native.dmPelsHeight = mode->dmPelsHeight;
    return ::ChangeDisplaySettingsA(&native, flags);
}

int platform::ShowCursor(platform::BOOL show) { return ::ShowCursor(show); }

platform::BOOL platform::AdjustWindowRectEx(platform::RECT* rect, platform::DWORD style, platform::BOOL menu,
                                            platform::DWORD exStyle) {
    if (rect == nullptr) return 0;
    ::RECT native = {rect->left, rect->top, rect->right, rect->bottom};
    if (!::AdjustWindowRectEx(&native, style, menu, exStyle)) return 0;
    *rect = platform::RECT{native.left, native.top, native.right, native.bottom};
    return 1;
}

platform::HWND platform::CreateWindowExA(platform::DWORD exStyle, const char* className, const char* title,
                                         platform::DWORD style, int x, int y, int width, int height,
                                         platform::HWND parent, void* menu, platform::HINSTANCE instance,
                                         void* param) {
    return Layer(::CreateWindowExA(exStyle, className, title, style, x, y, width, height, Native(parent),
                                   static_cast<HMENU>(menu), Native(instance), param));
}

platform::BOOL platform::DestroyWindow(platform::HWND window) { return ::DestroyWindow(Native(window)); }

platform::BOOL platform::ShowWindow(platform::HWND window, int command) {
    return ::ShowWindow(Native(window), command);
}

platform::BOOL platform::SetForegroundWindow(platform::HWND window) {
    return ::SetForegroundWindow(Native(window));
}

platform::HWND platform::SetFocus(platform::HWND window) { return Layer(::SetFocus(Native(window))); }

platform::LRESULT platform::DefWindowProcA(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                           platform::LPARAM lParam) {
    return ::DefWindowProcA(Native(window), message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// user32: the message queue
// ---------------------------------------------------------------------------
platform::BOOL platform::PeekMessageA(platform::MSG* message, platform::HWND window, platform::UINT filterMin,
                                      platform::UINT filterMax, platform::UINT removeFlags) {
    if (message == nullptr) return 0;
    ::MSG native;
    if (!::PeekMessageA(&native, Native(window), filterMin, filterMax, removeFlags)) return 0;
    S().lastPeeked = native;
    *message = platform::MSG{Layer(native.hwnd), native.message, native.wParam, native.lParam};
    return 1;
}

platform::BOOL platform::WaitMessage() { return ::WaitMessage(); }

platform::BOOL platform::TranslateMessage(const platform::MSG* message) {
    if (message == nullptr) return 0;
    const ::MSG native = NativeMessage(*message);
    return ::TranslateMessage(&native);
}

platform::LRESULT platform::DispatchMessageA(const platform::MSG* message) {
    if (message == nullptr) return 0;
    const ::MSG native = NativeMessage(*message);
    return ::DispatchMessageA(&native);
}

void platform::PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

// ---------------------------------------------------------------------------
// user32: message boxes
// ---------------------------------------------------------------------------
int platform::MessageBoxA(platform::HWND owner, const char* text, const char* caption, platform::UINT type) {
    return ::MessageBoxA(Native(owner), text, caption, type);
}

// ---------------------------------------------------------------------------
// gdi32 and wgl
// ---------------------------------------------------------------------------
platform::HDC platform::GetDC(platform::HWND window) {
    return reinterpret_cast<platform::HDC>(::GetDC(Native(window)));
}

int platform::ReleaseDC(platform::HWND window, platform::HDC dc) { return ::ReleaseDC(Native(window), Native(dc)); }

int platform::ChoosePixelFormat(platform::HDC dc, const platform::PIXELFORMATDESCRIPTOR* request) {
    if (request == nullptr) return 0;
    ::PIXELFORMATDESCRIPTOR native;
    CopyPixelFormat(*request, &native);
    return ::ChoosePixelFormat(Native(dc), &native);
}

platform::BOOL platform::SetPixelFormat(platform::HDC dc, int format, const platform::PIXELFORMATDESCRIPTOR* request) {
    if (request == nullptr) return 0;
    ::PIXELFORMATDESCRIPTOR native;
    CopyPixelFormat(*request, &native);
    return ::SetPixelFormat(Native(dc), format, &native);
}

platform::BOOL platform::SwapBuffers(platform::HDC dc) {
    if (!::SwapBuffers(Native(dc))) return 0;
    const std::int64_t now = NowNanoseconds();
    SleepNanoseconds(S().pacer.HoldTime(now, kPacingSlack) - now);
    return 1;
}

platform::HGLRC platform::wglCreateContext(platform::HDC dc) {
    return reinterpret_cast<platform::HGLRC>(::wglCreateContext(Native(dc)));
}

platform::BOOL platform::wglMakeCurrent(platform::HDC dc, platform::HGLRC context) {
    if (!::wglMakeCurrent(Native(dc), Native(context))) return 0;
    if (context == nullptr) return 1;
    // Swaps wait for the display's refresh where the driver lets the program
    // ask (WGL_EXT_swap_control): a turn never tears and is drawn once per
    // refresh. Where it cannot be asked, or the driver does not keep to it,
    // SwapBuffers holds frames to the refresh rate by the clock (above; 60 Hz
    // when the display does not say).
    typedef BOOL(WINAPI * SwapIntervalProc)(int);
    const PROC found = ::wglGetProcAddress("wglSwapIntervalEXT");
    SwapIntervalProc setInterval = nullptr;
    static_assert(sizeof setInterval == sizeof found, "a procedure address is a procedure address");
    std::memcpy(&setInterval, &found, sizeof setInterval);
    if (setInterval != nullptr) setInterval(1);
    const int rate = ::GetDeviceCaps(Native(dc), VREFRESH);  // 0 or 1: the hardware's default
    S().pacer.SetRate(rate > 1 ? rate : 0);
    S().pacer.Reset();
    return 1;
}

platform::BOOL platform::wglDeleteContext(platform::HGLRC context) { return ::wglDeleteContext(Native(context)); }

bool platform::HasCurrentContext() { return ::wglGetCurrentContext() != nullptr; }
