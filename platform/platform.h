// platform.h - the card's window-system layer.
//
// The shell talks to the desktop only through these operations. They keep the
// shape, the names and the success/failure meanings of the classic Win32 / GDI /
// WGL / kernel32 calls the shell was designed around, so that the window
// procedure and the opening/closing sequences read as their design does.
//
// Implementations, chosen at link time (a program links exactly one):
//   win32      platform_win32.cpp: every operation is the real call of the
//              same name (see "Meeting <windows.h>" below); the reference for
//              what the user sees
//   sdl        platform_sdl.cpp, on Linux: SDL2 windows and events, Mesa
//              OpenGL through SDL
//   web        platform_web.cpp, in a web browser (emscripten): each window a
//              canvas of the page, OpenGL through WebGL, the page's events
//   double     platform_double.cpp: a scriptable test double that records every
//              call, can make any step fail, answers message boxes, scripts the
//              counter and renders into offscreen Mesa (OSMesa) contexts
//   offscreen  offscreen_host.cpp: only the counter (set by the program,
//              standing still otherwise) and HasCurrentContext, for a program
//              that draws the book offscreen with no window (bookshot)
// Every backend but the native one emulates the classic bookkeeping (windows,
// device contexts, rendering contexts, the class, the message queue) through
// one shared table, window_table.h. Those that show windows to a user write
// no operation of their own but the two that wait: the operations are their
// front's (front.h), which keeps the layer's rules once and calls each
// backend's hooks. platform_common.cpp holds what every backend shares (debug
// output, the stock icon and cursor names).
//
// How the backends differ where a user sees them (the double behaves as sdl
// but for what platform_double.h says: a frame of its own, a scripted
// counter, no events but those a test posts):
//                   win32                     sdl                        web
//   first WM_SIZE   from the first ShowWindow from CreateWindowExA       from the first ShowWindow
//   window frame    Windows' own, added by    the window manager's,      none (a canvas); the page
//                   AdjustWindowRectEx; on a  outside the client area    scales the canvas to fit,
//                   small screen the client                              its proportions kept
//                   area loses the caption
//   fullscreen      a 640 x 480 mode at 16    a 640 x 480 mode at any    the page fullscreen, the card
//                   bits per pixel            depth (X has no 16-bit     drawn at 640 x 480 and scaled;
//                                             modes)                     the mode is never refused: the
//                                                                        browser's no (at once where it
//                                                                        has no fullscreen, an iPhone,
//                                                                        WebKit with it off; or later),
//                                                                        or the browser leaving it, is a
//                                                                        second Alt+Enter: the card is
//                                                                        back in the page as it was
//   swaps           on the refresh; any swap  on the refresh; held by    at the browser's animation
//                   back early held to its    the clock only where the   frames; a hidden tab has none
//                   deadline (FramePacer)     display refuses vsync
//   ending          a close request: the      also SIGTERM, SIGINT and   Escape ends with status 0 and
//                   close box, Alt+F4, the    SIGHUP, and the window     the page says so; no close box:
//                   taskbar, a log-off        destroyed by another       the page discarded is WM_CLOSE
//                                                                        (not one kept in the browser's
//                                                                        back/forward cache)
//   message boxes   the system's; in Yes/No   SDL's (Escape answers No); a note on the page in place
//                   N answers No, Escape      without a display the      of the card; Yes/No is the
//                   nothing (Wine: Cancel)    text goes to stderr        browser's confirm() (OK: Yes)
//   keys            through the keyboard      by position (scancodes);   by position (KeyboardEvent.
//                   layout (virtual keys)     the card's keys are the    code); the card's keys are
//                                             same on every layout       kept from the browser; with
//                                                                        Alt, Ctrl or Cmd held a key is
//                                                                        the browser's, but Alt+Enter
//   touch           the system's mouse        SDL's mouse emulation      a tap clicks where it lands; a
//                   emulation                                            sideways swipe clicks the half
//                                                                        that turns its way; two fingers
//                                                                        or a swipe up or down: nothing;
//                                                                        the left button a browser makes
//                                                                        of a touch (WebKitGTK) is none
//   lost context    -                         -                          kept; given back, the window
//                                                                        is made anew (two Alt+Enter,
//                                                                        the second posted once the
//                                                                        first switch is done, to the
//                                                                        window it made)
//   a damaged file  -                         -                          the page says so, also where
//                                                                        the browser does not say why a
//                                                                        script failed (WebKit from
//                                                                        disk: "Script error." alone)
//   minimised       the window minimised      the window minimised       the tab hidden; the page
//                                                                        losing the focus: inactive
//   input queue     apart, read after WM_QUIT with the posted messages   with the posted messages
//   debug lines     also Windows' own debug   stderr when asked for      the browser's console, asked
//                   channel                                              for with "?debug" in the address
//   threads         pictures decoded ahead    pictures decoded ahead     one thread: pictures decoded
//                   on a second thread        on a second thread         when needed
//   TIFF fax codecs decoded                   decoded                    refused (left out of the page's
//                                                                        libtiff for their size)
//
// Everything here runs on the one thread of the program.
//
// ---------------------------------------------------------------------------
// Rules every backend keeps (the conformance suite in tests/platform checks
// them against each backend):
//  1. Messages are sent synchronously, into the window procedure, from inside
//     the window operations, as the classic platform sends them:
//       CreateWindowExA  WM_SIZE (SIZE_RESTORED, the client size) before it
//                        returns (the emulating backends; Windows sends a
//                        top-level window's first WM_SIZE from its first
//                        ShowWindow instead: either way it comes before the
//                        window is on the screen)
//       ShowWindow       WM_ACTIVATE (WA_ACTIVE) when the window is shown
//       DestroyWindow    WM_ACTIVATE (WA_INACTIVE), then WM_DESTROY, then the
//                        window is gone; a procedure may destroy its own window
//                        from inside either message
//       DefWindowProcA   WM_SYSKEYDOWN of F4 with Alt held (bit 29 of lParam)
//                        sends WM_SYSCOMMAND SC_CLOSE;
//                        WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; WM_CLOSE destroys
//                        the window
//  2. Handles are opaque: null means failure, and a handle that outlived its
//     object (a destroyed window, a released device context, a deleted
//     context) is refused with the operation's failure result, never
//     dereferenced. The emulating backends use small numbers, never pointers.
//  3. One window class at a time: RegisterClassA fails for a class already
//     registered or without a procedure; CreateWindowExA fails for a class not
//     registered; UnregisterClassA fails for one that is not.
//  4. A window's pixel format is set once; a rendering context needs a device
//     context whose window has one.
//  5. PeekMessageA never waits. Posted and input messages come out in the
//     order they arrived; WM_QUIT (PostQuitMessage's code in wParam) only
//     after every other queued message (on Windows: after every posted
//     message; the devices' input waits in a queue of its own, read after
//     WM_QUIT). DispatchMessageA drops messages of a window destroyed since
//     they were queued. WaitMessage blocks until a message is there for
//     PeekMessageA (it returns at once when one already is); nothing it waits
//     for is lost. A part of the window that needs drawing again (uncovered,
//     newly shown) is reported with WM_PAINT.
//  6. Key messages carry the virtual-key codes below (0..255) and the classic
//     lParam packing; keys pressed while Alt is held, Alt itself and F10 come
//     as WM_SYSKEYDOWN / WM_SYSKEYUP. Mouse messages carry the client
//     position in lParam and MK_* flags in wParam.
//  7. Nothing waits inside a call made through a function pointer. The
//     operations that may wait, WaitMessage and SwapBuffers, are called
//     directly by the program, never from inside a window procedure (which
//     the layer calls through its pointer), and no backend reaches them
//     through a pointer of its own. On the web a wait hands control back to
//     the browser by unwinding the stack (ASYNCIFY), which is instrumented
//     only along direct calls (ASYNCIFY_IGNORE_INDIRECT: a smaller, faster
//     page); a wait under an indirect call could not be resumed.
//
// ---------------------------------------------------------------------------
// Meeting <windows.h>. The layer's names are the Win32 names, with the same
// values, in namespace platform; <windows.h> defines most of them again, as
// macros. The rule:
//  - Only the native Windows files include <windows.h>: the Win32 backend
//    (platform/*_win32.cpp), the resource lookup (resources/builtin_win32.cpp),
//    the program's Windows entry point (shell/main_win32.cpp) and the
//    backend's test driver; they define WIN32_LEAN_AND_MEAN and NOMINMAX
//    before it (NOMINMAX under #ifndef: MinGW's C++ library defines it too).
//    Nothing else (shell/, book/, image/, tools) ever does; OpenGL comes
//    through platform/gl.h, which does not pull <windows.h> in.
//  - This header reads the same before or after <windows.h>: on Windows it sets
//    the clashing macros aside while it declares its own names
//    (win32_names_aside.h) and puts them back after (win32_names_back.h).
//  - In a file that includes <windows.h>, unqualified Win32 names (HWND, MSG,
//    WM_SIZE, LOWORD) are Windows' own and the layer's types are always
//    written qualified (platform::HWND); such a file has no
//    `using namespace platform`. The layer's constants cannot be named there
//    (the macro of the same name is back); their Windows namesakes have the
//    same values, so messages, key codes and styles pass through unchanged.
//  - The shell's entry is CardMain (shell/card_main.h), never WinMain: the
//    Windows entry point is a thin WinMain that calls it, as main() does here.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include "platform/win32_names_aside.h"
#endif

namespace platform {

// ---------------------------------------------------------------------------
// Handles and plain types
// ---------------------------------------------------------------------------
struct InstanceTag;
struct WindowTag;
struct DeviceContextTag;
struct RenderContextTag;
typedef InstanceTag* HINSTANCE;
typedef WindowTag* HWND;
typedef DeviceContextTag* HDC;
typedef RenderContextTag* HGLRC;

typedef unsigned int UINT;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef int BOOL;
typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef std::uint8_t BYTE;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

inline WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline LPARAM MAKELPARAM(WORD lo, WORD hi) {
    return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
inline WPARAM MAKEWPARAM(WORD lo, WORD hi) {
    return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}

// ---------------------------------------------------------------------------
// Messages, with the values the design was written against
// ---------------------------------------------------------------------------
enum : UINT {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCOMMAND = 0x0112,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
};

// WM_SIZE wParam
enum : WPARAM { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
// WM_ACTIVATE LOWORD(wParam); HIWORD(wParam) is nonzero while minimised
enum : WORD { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// WM_SYSCOMMAND wParam
enum : WPARAM { SC_CLOSE = 0xF060, SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170 };
// mouse-message wParam flags
enum : WPARAM { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008 };

// Virtual-key codes (0..255). Letters and digits are their ASCII upper-case codes.
enum : WPARAM {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,  // Alt
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// ---------------------------------------------------------------------------
// Window class, styles, pixel format, display mode
// ---------------------------------------------------------------------------
enum : UINT { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_OWNDC = 0x0020 };

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    const char* hIcon;    // a stock icon name (IDI_WINLOGO), or null
    const char* hCursor;  // a stock cursor name (IDC_ARROW), or null
    const void* hbrBackground;  // always null: the background is never erased
    const char* lpszMenuName;
    const char* lpszClassName;
};
extern const char* const IDI_WINLOGO;
extern const char* const IDC_ARROW;

enum : DWORD {
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    WS_POPUP = 0x80000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_EX_WINDOWEDGE = 0x00000100,
    WS_EX_APPWINDOW = 0x00040000,
};

struct RECT {
    std::int32_t left, top, right, bottom;
};

enum : DWORD { PFD_DOUBLEBUFFER = 0x01, PFD_DRAW_TO_WINDOW = 0x04, PFD_SUPPORT_OPENGL = 0x20 };
enum : BYTE { PFD_TYPE_RGBA = 0, PFD_MAIN_PLANE = 0 };

// Same field order and size (40 bytes) as the classic pixel-format descriptor.
struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
    BYTE cAlphaBits, cAlphaShift;
    BYTE cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask, dwVisibleMask, dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "pixel-format request is 40 bytes");

enum : DWORD { DM_BITSPERPEL = 0x00040000, DM_PELSWIDTH = 0x00080000, DM_PELSHEIGHT = 0x00100000 };
enum : DWORD { CDS_FULLSCREEN = 0x00000004 };
enum : std::int32_t { DISP_CHANGE_SUCCESSFUL = 0, DISP_CHANGE_FAILED = -1, DISP_CHANGE_BADMODE = -2 };

// The display-mode request: only the fields the card fills. dmSize is
// kDevModeSize, the classic record's size, and a request of another size is
// refused (DISP_CHANGE_BADMODE).
enum : WORD { kDevModeSize = 156 };
struct DEVMODEA {
    WORD dmSize;
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
};

enum : int { SW_HIDE = 0, SW_SHOW = 5 };

// ---------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------
enum : UINT {
    MB_OK = 0x00,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// ---------------------------------------------------------------------------
// Operations. Failure meanings are those of the classic calls: a null handle,
// a zero BOOL, a zero pixel-format index, a DISP_CHANGE_* other than 0.
// ---------------------------------------------------------------------------

// kernel32
HINSTANCE GetModuleHandleA(const char* moduleName);  // null name: this program
BOOL QueryPerformanceCounter(std::int64_t* count);
BOOL QueryPerformanceFrequency(std::int64_t* frequency);  // 0 (and *frequency 0): no counter
// Our debug channel: stderr, verbatim, but only when HAPPY_BIRTHDAY_DEBUG is set
// to anything other than "" or "0"; otherwise the text goes nowhere.
void OutputDebugStringA(const char* text);
// Whether this program may start threads of its own. A web page without
// shared memory runs on one thread: work meant for a second thread is then
// done on the program's own when it is needed.
bool ThreadsAvailable();

// user32: classes and windows
BOOL RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
std::int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, DWORD flags);  // null: back to the user's mode
int ShowCursor(BOOL show);  // returns the new display counter
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL SetForegroundWindow(HWND window);
HWND SetFocus(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// user32: the message queue
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };
// Sleeps until a message is queued: the card's way to cost nothing while it
// shows a still picture. Nonzero, also when it returns with nothing queued.
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
void PostQuitMessage(int exitCode);

// user32: message boxes (modal; owner is always null in the card)
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// gdi32 and wgl
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request);
BOOL SwapBuffers(HDC dc);
HGLRC wglCreateContext(HDC dc);
BOOL wglMakeCurrent(HDC dc, HGLRC context);
BOOL wglDeleteContext(HGLRC context);

// Whether an OpenGL context is current on this thread (used by exit-time
// clean-ups, which must not touch OpenGL after the context is gone).
bool HasCurrentContext();

}  // namespace platform

#ifdef _WIN32
#include "platform/win32_names_back.h"
#endif
