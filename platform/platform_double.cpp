// platform_double.cpp - the scriptable test double of the window-system layer.
//
// Recorded lines (one per layer call, oldest first; numbers in hex are 0x-prefixed
// lower case, texts in double quotes verbatim, line breaks included):
//   "GetModuleHandleA"
//   "RegisterClassA OpenGL style=0x23 icon=IDI_WINLOGO cursor=IDC_ARROW brush=null menu=null extra=0,0"
//   "UnregisterClassA OpenGL"
//   "ChangeDisplaySettingsA 640x480x16 fields=0x1c0000 flags=0x4"   "ChangeDisplaySettingsA null"
//   "ShowCursor 0"                 (the argument)
//   "AdjustWindowRectEx style=0xcf0000 ex=0x40100 menu=0"
//   "CreateWindowExA ex=0x40100 style=0x6cf0000 0,0 648x508 \"Happy Birthday!\""
//   "DestroyWindow"  "ShowWindow 5"  "SetForegroundWindow"  "SetFocus"
//   "GetDC"  "ReleaseDC"
//   "ChoosePixelFormat size=40 version=1 flags=0x25 type=0 color=16 depth=16 rest=0"
//        (rest=0: every other field of the request is zero; rest=nonzero otherwise)
//   "SetPixelFormat 1"
//   "wglCreateContext"  "wglMakeCurrent"  "wglMakeCurrent null"  "wglDeleteContext"
//   "SwapBuffers"
//   "WaitMessage"
//   "PostQuitMessage 0"
//   "DefWindowProcA 0x112 0xf060"  (message, wParam)
//   "MessageBoxA \"Can't Find A Suitable PixelFormat.\" \"ERROR\" 0x30"
//        (an owner window, which the card never passes, shows as "MessageBoxA owner ...")
//   "WM_SIZE 0 640x480", "WM_ACTIVATE 0x1", "WM_SYSCOMMAND 0xf060", "WM_CLOSE"
//                                  messages the double sends to the
//        window procedure synchronously from inside its window operations.
// The message queue (PeekMessageA, TranslateMessage, DispatchMessageA) and the
// performance counter are not recorded: they run every frame.
//
// Window frame of the double: a windowed style (anything but WS_POPUP) has a
// 4-pixel border and a 24-pixel top edge (caption and border), so
// AdjustWindowRectEx widens 640 x 480 to 648 x 508 from (-4, -24); a popup has
// no frame. CreateWindowExA takes the
// frame off again and reports the client size with WM_SIZE.
//
// The windows, device contexts, rendering contexts, the class, the queue and
// the messages sent from window operations are the shared emulation
// (window_table.h); what the double adds is the record, the scripted failures
// and answers, the scripted counter, and an OSMesa context behind each
// rendering context.
#include "platform/platform_double.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "platform/offscreen_gl.h"
#include "platform/window_table.h"

namespace platform {

namespace {

struct Failure {
    int pending = 0;  // calls still to fail once
    bool always = false;
};

struct State {
    std::vector<std::string> calls;
    std::map<std::string, Failure> failures;
    std::deque<int> answers;
    std::function<void(int)> swapHook;
    std::function<void(int)> waitHook;
    std::function<void(const std::string&)> callHook;
    int swaps = 0;
    int waits = 0;

    // Each context's native object is its OffscreenContext; a WM_CLOSE's
    // default processing destroys its window through the recorded call.
    WindowTable table{DestroyWindow};
    HGLRC currentContext = nullptr;
    bool modeChanged = false;
};

State& S() {
    // Built on first use, so that the clock's start before main (which reads
    // the counter) never depends on the order of the global initialisers.
    static State state;
    return state;
}

// The counter is plain constant-initialised data for the same reason.
std::int64_t counterValue = 0;
std::int64_t counterFrequency = 10000000;

void Record(const std::string& line) {
    State& s = S();
    s.calls.push_back(line);
    if (s.callHook) s.callHook(line);
}

std::string Hex(unsigned long long v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", v);
    return text;
}

// The line of a message sent from inside a window operation.
void RecordSent(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        Record("WM_SIZE " + std::to_string(wParam) + " " + std::to_string(LOWORD(static_cast<std::uintptr_t>(lParam))) +
               "x" + std::to_string(HIWORD(static_cast<std::uintptr_t>(lParam))));
        break;
    case WM_ACTIVATE:
        Record("WM_ACTIVATE " + Hex(wParam));
        break;
    case WM_DESTROY:
        Record("WM_DESTROY");
        break;
    case WM_CLOSE:
        Record("WM_CLOSE");
        break;
    case WM_SYSCOMMAND:
        Record("WM_SYSCOMMAND " + Hex(wParam));
        break;
    default:
        Record("message " + Hex(message) + " " + Hex(wParam));
        break;
    }
}

WindowTable& Table() {
    WindowTable& table = S().table;
    if (!table.onSend) table.onSend = RecordSent;
    return table;
}

bool ShouldFail(const std::string& operation) {
    auto it = S().failures.find(operation);
    if (it == S().failures.end()) return false;
    if (it->second.always) return true;
    if (it->second.pending > 0) {
        --it->second.pending;
        return true;
    }
    return false;
}

OffscreenContext* OffscreenOf(HGLRC context) {
    ContextEntry* c = Table().FindContext(context);
    return c ? static_cast<OffscreenContext*>(c->native) : nullptr;
}

void FrameOf(DWORD style, RECT* frame) {
    if (style & WS_POPUP) {
        *frame = RECT{0, 0, 0, 0};
    } else {
        *frame = RECT{4, 24, 4, 4};
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// kernel32
// ---------------------------------------------------------------------------
HINSTANCE GetModuleHandleA(const char* moduleName) {
    Record(moduleName ? std::string("GetModuleHandleA ") + moduleName : "GetModuleHandleA");
    static int module;  // any stable, non-null address names this program
    return moduleName ? nullptr : reinterpret_cast<HINSTANCE>(&module);
}

BOOL QueryPerformanceCounter(std::int64_t* count) {
    if (count == nullptr) return 0;
    *count = counterValue;
    return 1;
}

BOOL QueryPerformanceFrequency(std::int64_t* frequency) {
    if (frequency == nullptr) return 0;
    if (counterFrequency <= 0 || ShouldFail("QueryPerformanceFrequency")) {
        *frequency = 0;
        return 0;
    }
    *frequency = counterFrequency;
    return 1;
}

// ---------------------------------------------------------------------------
// user32: classes, display mode, cursor, windows
// ---------------------------------------------------------------------------
BOOL RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr) {
        Record("RegisterClassA null");
        return 0;
    }
    const char* name = windowClass->lpszClassName ? windowClass->lpszClassName : "";
    Record(std::string("RegisterClassA ") + name + " style=" + Hex(windowClass->style) +
           " icon=" + (windowClass->hIcon ? windowClass->hIcon : "null") +
           " cursor=" + (windowClass->hCursor ? windowClass->hCursor : "null") +
           " brush=" + (windowClass->hbrBackground ? "set" : "null") +
           " menu=" + (windowClass->lpszMenuName ? windowClass->lpszMenuName : "null") +
           " extra=" + std::to_string(windowClass->cbClsExtra) + "," + std::to_string(windowClass->cbWndExtra));
    // A class name can be registered once; the window procedure is required.
    if (ShouldFail("RegisterClassA")) return 0;
    return Table().AddClass(windowClass) ? 1 : 0;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    Record(std::string("UnregisterClassA ") + (className ? className : "null"));
    if (ShouldFail("UnregisterClassA")) return 0;
    return Table().RemoveClass(className) ? 1 : 0;
}

std::int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, DWORD flags) {
    if (mode == nullptr) {
        Record("ChangeDisplaySettingsA null");
        S().modeChanged = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    Record("ChangeDisplaySettingsA " + std::to_string(mode->dmPelsWidth) + "x" + std::to_string(mode->dmPelsHeight) +
           "x" + std::to_string(mode->dmBitsPerPel) + " fields=" + Hex(mode->dmFields) + " flags=" + Hex(flags) +
           (mode->dmSize == kDevModeSize ? "" : " size=" + std::to_string(mode->dmSize)));
    if (mode->dmSize != kDevModeSize) return DISP_CHANGE_BADMODE;
    if (ShouldFail("ChangeDisplaySettingsA")) return DISP_CHANGE_BADMODE;
    S().modeChanged = true;
    return DISP_CHANGE_SUCCESSFUL;
}

int ShowCursor(BOOL show) {
    Record("ShowCursor " + std::to_string(show ? 1 : 0));
    return Table().ShowCursor(show != 0);
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    Record("AdjustWindowRectEx style=" + Hex(style) + " ex=" + Hex(exStyle) + " menu=" + std::to_string(menu ? 1 : 0));
    if (rect == nullptr) return 0;
    RECT frame;
    FrameOf(style, &frame);
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return 1;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND, void*, HINSTANCE, void*) {
    Record("CreateWindowExA ex=" + Hex(exStyle) + " style=" + Hex(style) + " " + std::to_string(x) + "," +
           std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height) + " \"" +
           (title ? title : "") + "\"");
    WindowTable& table = Table();
    if (ShouldFail("CreateWindowExA")) return nullptr;
    if (!table.IsClass(className)) return nullptr;
    RECT frame;
    FrameOf(style, &frame);
    int clientWidth = width - frame.left - frame.right;
    int clientHeight = height - frame.top - frame.bottom;
    if (clientWidth < 0) clientWidth = 0;
    if (clientHeight < 0) clientHeight = 0;
    HWND made = table.AddWindow(nullptr, clientWidth, clientHeight);
    // A new window reports its client size while it is being created.
    table.Send(made, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(static_cast<WORD>(clientWidth), static_cast<WORD>(clientHeight)));
    return made;
}

BOOL DestroyWindow(HWND window) {
    Record("DestroyWindow");
    if (ShouldFail("DestroyWindow")) return 0;
    return Table().Destroy(window, nullptr) ? 1 : 0;
}

BOOL ShowWindow(HWND window, int command) {
    Record("ShowWindow " + std::to_string(command));
    WindowTable& table = Table();
    if (table.Find(window) == nullptr) return 0;
    if (command != SW_HIDE) table.Send(window, WM_ACTIVATE, WA_ACTIVE, 0);
    return 0;  // the window was hidden before
}

BOOL SetForegroundWindow(HWND window) {
    Record("SetForegroundWindow");
    return Table().Find(window) != nullptr;
}

HWND SetFocus(HWND window) {
    Record("SetFocus");
    return Table().Find(window) ? window : nullptr;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Record("DefWindowProcA " + Hex(message) + " " + Hex(wParam));
    return Table().DefaultProcessing(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// user32: the message queue
// ---------------------------------------------------------------------------
BOOL PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags) {
    if (message == nullptr) return 0;
    return Table().queue.Take(message, removeFlags) ? 1 : 0;
}

BOOL WaitMessage() {
    Record("WaitMessage");
    State& s = S();
    ++s.waits;
    if (s.waitHook) {
        std::function<void(int)> hook = s.waitHook;  // the hook may replace itself
        hook(s.waits);
        return 1;
    }
    // Nobody will ever post anything: the user closes the card, which would
    // otherwise wait for ever.
    WindowTable& table = Table();
    if (table.queue.Empty()) {
        if (table.Find(table.LastWindow()) != nullptr) {
            table.queue.Post(MSG{table.LastWindow(), WM_CLOSE, 0, 0});
        } else {
            table.queue.PostQuit(0);
        }
    }
    return 1;
}

BOOL TranslateMessage(const MSG* message) { return message != nullptr && message->message == WM_KEYDOWN; }

LRESULT DispatchMessageA(const MSG* message) { return Table().Dispatch(message); }

void PostQuitMessage(int exitCode) {
    Record("PostQuitMessage " + std::to_string(exitCode));
    Table().queue.PostQuit(exitCode);
}

// ---------------------------------------------------------------------------
// user32: message boxes
// ---------------------------------------------------------------------------
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    Record(std::string("MessageBoxA ") + (owner ? "owner " : "") + "\"" + (text ? text : "") + "\" \"" +
           (caption ? caption : "") + "\" " + Hex(type));
    State& s = S();
    if (!s.answers.empty()) {
        int answer = s.answers.front();
        s.answers.pop_front();
        return answer;
    }
    return (type & 0x0F) == MB_YESNO ? IDNO : IDOK;
}

// ---------------------------------------------------------------------------
// gdi32 and wgl
// ---------------------------------------------------------------------------
HDC GetDC(HWND window) {
    Record("GetDC");
    if (ShouldFail("GetDC")) return nullptr;
    return Table().TakeDc(window);
}

int ReleaseDC(HWND window, HDC dc) {
    Record("ReleaseDC");
    if (ShouldFail("ReleaseDC")) return 0;
    return Table().ReleaseDc(window, dc) ? 1 : 0;
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    if (request == nullptr) {
        Record("ChoosePixelFormat null");
        return 0;
    }
    // Every field the card leaves at zero, checked as one block.
    PIXELFORMATDESCRIPTOR rest = *request;
    rest.nSize = 0;
    rest.nVersion = 0;
    rest.dwFlags = 0;
    rest.iPixelType = 0;
    rest.cColorBits = 0;
    rest.cDepthBits = 0;
    static const PIXELFORMATDESCRIPTOR zero = {};
    const bool restZero = std::memcmp(&rest, &zero, sizeof rest) == 0;
    Record("ChoosePixelFormat size=" + std::to_string(request->nSize) + " version=" + std::to_string(request->nVersion) +
           " flags=" + Hex(request->dwFlags) + " type=" + std::to_string(request->iPixelType) +
           " color=" + std::to_string(request->cColorBits) + " depth=" + std::to_string(request->cDepthBits) +
           (restZero ? " rest=0" : " rest=nonzero"));
    if (ShouldFail("ChoosePixelFormat") || Table().WindowOfDc(dc) == nullptr) return 0;
    return WindowTable::kPixelFormat;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    Record("SetPixelFormat " + std::to_string(format));
    if (ShouldFail("SetPixelFormat") || request == nullptr) return 0;
    return Table().SetPixelFormat(dc, format) ? 1 : 0;
}

BOOL SwapBuffers(HDC dc) {
    Record("SwapBuffers");
    State& s = S();
    BOOL ok = Table().WindowOfDc(dc) != nullptr;
    ++s.swaps;
    if (s.swapHook) {
        std::function<void(int)> hook = s.swapHook;  // the hook may replace itself
        hook(s.swaps);
    }
    return ok;
}

HGLRC wglCreateContext(HDC dc) {
    Record("wglCreateContext");
    WindowTable& table = Table();
    WindowEntry* w = table.WindowOfDc(dc);
    if (ShouldFail("wglCreateContext") || w == nullptr || w->pixelFormat == 0) return nullptr;
    // The offscreen colour buffer stands in for the window's client area.
    OffscreenContext* offscreen =
        OffscreenCreate(w->clientWidth > 0 ? w->clientWidth : 1, w->clientHeight > 0 ? w->clientHeight : 1);
    if (offscreen == nullptr) return nullptr;
    return table.AddContext(dc, offscreen);
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    State& s = S();
    if (context == nullptr) {
        Record("wglMakeCurrent null");
        if (ShouldFail("wglMakeCurrent")) return 0;
        OffscreenMakeCurrent(nullptr);
        s.currentContext = nullptr;
        return 1;
    }
    Record("wglMakeCurrent");
    OffscreenContext* offscreen = OffscreenOf(context);
    if (ShouldFail("wglMakeCurrent") || offscreen == nullptr || Table().WindowOfDc(dc) == nullptr) return 0;
    if (!OffscreenMakeCurrent(offscreen)) return 0;
    s.currentContext = context;
    return 1;
}

BOOL wglDeleteContext(HGLRC context) {
    Record("wglDeleteContext");
    State& s = S();
    OffscreenContext* offscreen = OffscreenOf(context);
    if (ShouldFail("wglDeleteContext") || offscreen == nullptr) return 0;
    OffscreenDestroy(offscreen);
    if (s.currentContext == context) s.currentContext = nullptr;
    Table().RemoveContext(context);
    return 1;
}

bool HasCurrentContext() { return OffscreenCurrent() != nullptr; }

// ---------------------------------------------------------------------------
// The script
// ---------------------------------------------------------------------------
namespace fake {

void Reset() {
    State& s = S();
    for (auto& entry : s.table.Contexts()) OffscreenDestroy(static_cast<OffscreenContext*>(entry.second.native));
    if (OffscreenCurrent() != nullptr) OffscreenMakeCurrent(nullptr);
    s = State();
    counterValue = 0;
    counterFrequency = 10000000;
}

const std::vector<std::string>& Calls() { return S().calls; }

std::vector<std::string> CallsOf(const std::string& operation) {
    std::vector<std::string> found;
    for (const std::string& line : S().calls) {
        if (line.compare(0, operation.size(), operation) == 0 &&
            (line.size() == operation.size() || line[operation.size()] == ' ')) {
            found.push_back(line);
        }
    }
    return found;
}

void Fail(const std::string& operation, bool always) {
    Failure& f = S().failures[operation];
    if (always) {
        f.always = true;
    } else {
        ++f.pending;
    }
}

void AnswerMessageBox(int answer) { S().answers.push_back(answer); }

void SetCounter(std::int64_t count) { counterValue = count; }
void AdvanceCounter(std::int64_t ticks) { counterValue += ticks; }
void SetFrequency(std::int64_t ticksPerSecond) { counterFrequency = ticksPerSecond; }

void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    WindowTable& table = Table();
    table.queue.Post(MSG{table.LastWindow(), message, wParam, lParam});
}

void OnSwapBuffers(std::function<void(int swap)> hook) { S().swapHook = std::move(hook); }

void OnWaitMessage(std::function<void(int wait)> hook) { S().waitHook = std::move(hook); }

void OnCall(std::function<void(const std::string& line)> hook) { S().callHook = std::move(hook); }

HWND CurrentWindow() { return Table().LastWindow(); }

bool WindowExists() { return Table().Find(Table().LastWindow()) != nullptr; }

bool ClassRegistered() { return Table().ClassRegistered(); }

int CursorCounter() { return Table().CursorCounter(); }

bool DisplayModeChanged() { return S().modeChanged; }

int LiveContexts() { return Table().ContextCount(); }

int LiveWindows() { return Table().WindowCount(); }

bool ClientSize(int* width, int* height) {
    WindowEntry* w = Table().Find(Table().LastWindow());
    if (w == nullptr) return false;
    if (width) *width = w->clientWidth;
    if (height) *height = w->clientHeight;
    return true;
}

}  // namespace fake
}  // namespace platform
