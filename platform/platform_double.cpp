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
//   "PostQuitMessage 0"
//   "DefWindowProcA 0x112 0xf060"  (message, wParam)
//   "MessageBoxA \"Can't Find A Suitable PixelFormat.\" \"ERROR\" 0x30"
//        (an owner window, which the card never passes, shows as "MessageBoxA owner ...")
//   "WM_SIZE 0 640x480", "WM_ACTIVATE 0x1"   messages the double sends to the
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
// Handles are small numbers, never pointers, so a handle that outlived its
// object can be recognised and refused instead of being dereferenced.
#include "platform/platform_double.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "platform/message_queue.h"
#include "platform/offscreen_gl.h"

namespace platform {

namespace {

struct WindowRecord {
    std::uintptr_t id = 0;
    bool alive = false;
    WNDPROC proc = nullptr;
    int clientWidth = 0;
    int clientHeight = 0;
    bool dcTaken = false;
    int pixelFormat = 0;
};

struct ContextRecord {
    std::uintptr_t id = 0;
    OffscreenContext* offscreen = nullptr;
};

struct Failure {
    int pending = 0;  // calls still to fail once
    bool always = false;
};

struct State {
    std::vector<std::string> calls;
    std::map<std::string, Failure> failures;
    std::deque<int> answers;
    MessageQueue queue;
    std::function<void(int)> swapHook;
    std::function<void(const std::string&)> callHook;
    int swaps = 0;

    bool classRegistered = false;
    std::string className;
    WNDPROC classProc = nullptr;

    std::map<std::uintptr_t, WindowRecord> windows;
    std::map<std::uintptr_t, ContextRecord> contexts;
    std::uintptr_t nextHandle = 1;
    std::uintptr_t lastWindow = 0;
    std::uintptr_t currentContext = 0;

    int cursorCounter = 0;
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

const std::uintptr_t kDcBase = 0x10000;  // HDC of window n is kDcBase + n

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

WindowRecord* FindWindow(HWND window) {
    auto it = S().windows.find(reinterpret_cast<std::uintptr_t>(window));
    if (it == S().windows.end() || !it->second.alive) return nullptr;
    return &it->second;
}

WindowRecord* WindowOfDc(HDC dc) {
    std::uintptr_t v = reinterpret_cast<std::uintptr_t>(dc);
    if (v <= kDcBase) return nullptr;
    WindowRecord* w = FindWindow(reinterpret_cast<HWND>(v - kDcBase));
    if (w == nullptr || !w->dcTaken) return nullptr;
    return w;
}

ContextRecord* FindContext(HGLRC context) {
    auto it = S().contexts.find(reinterpret_cast<std::uintptr_t>(context));
    if (it == S().contexts.end()) return nullptr;
    return &it->second;
}

void FrameOf(DWORD style, RECT* frame) {
    if (style & WS_POPUP) {
        *frame = RECT{0, 0, 0, 0};
    } else {
        *frame = RECT{4, 24, 4, 4};
    }
}

LRESULT Send(WindowRecord* w, const std::string& line, UINT message, WPARAM wParam, LPARAM lParam) {
    Record(line);
    if (w->proc == nullptr) return 0;
    return w->proc(reinterpret_cast<HWND>(w->id), message, wParam, lParam);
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
    State& s = S();
    // A class name can be registered once; the window procedure is required.
    if (ShouldFail("RegisterClassA") || s.classRegistered || windowClass->lpfnWndProc == nullptr) return 0;
    s.classRegistered = true;
    s.className = name;
    s.classProc = windowClass->lpfnWndProc;
    return 1;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    Record(std::string("UnregisterClassA ") + (className ? className : "null"));
    State& s = S();
    if (ShouldFail("UnregisterClassA")) return 0;
    if (!s.classRegistered || className == nullptr || s.className != className) return 0;
    s.classRegistered = false;
    s.classProc = nullptr;
    return 1;
}

std::int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, DWORD flags) {
    if (mode == nullptr) {
        Record("ChangeDisplaySettingsA null");
        S().modeChanged = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    Record("ChangeDisplaySettingsA " + std::to_string(mode->dmPelsWidth) + "x" + std::to_string(mode->dmPelsHeight) +
           "x" + std::to_string(mode->dmBitsPerPel) + " fields=" + Hex(mode->dmFields) + " flags=" + Hex(flags) +
           (mode->dmSize == 156 ? "" : " size=" + std::to_string(mode->dmSize)));
    if (mode->dmSize != 156) return DISP_CHANGE_BADMODE;
    if (ShouldFail("ChangeDisplaySettingsA")) return DISP_CHANGE_BADMODE;
    S().modeChanged = true;
    return DISP_CHANGE_SUCCESSFUL;
}

int ShowCursor(BOOL show) {
    Record("ShowCursor " + std::to_string(show ? 1 : 0));
    State& s = S();
    s.cursorCounter += show ? 1 : -1;
    return s.cursorCounter;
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
    State& s = S();
    if (ShouldFail("CreateWindowExA")) return nullptr;
    if (!s.classRegistered || className == nullptr || s.className != className) return nullptr;
    RECT frame;
    FrameOf(style, &frame);
    WindowRecord w;
    w.id = s.nextHandle++;
    w.alive = true;
    w.proc = s.classProc;
    w.clientWidth = width - frame.left - frame.right;
    w.clientHeight = height - frame.top - frame.bottom;
    if (w.clientWidth < 0) w.clientWidth = 0;
    if (w.clientHeight < 0) w.clientHeight = 0;
    s.windows[w.id] = w;
    s.lastWindow = w.id;
    WindowRecord* made = &s.windows[w.id];
    // A new window reports its client size while it is being created.
    Send(made, "WM_SIZE 0 " + std::to_string(w.clientWidth) + "x" + std::to_string(w.clientHeight), WM_SIZE,
         SIZE_RESTORED,
         MAKELPARAM(static_cast<WORD>(w.clientWidth), static_cast<WORD>(w.clientHeight)));
    return reinterpret_cast<HWND>(w.id);
}

BOOL DestroyWindow(HWND window) {
    Record("DestroyWindow");
    WindowRecord* w = FindWindow(window);
    if (ShouldFail("DestroyWindow") || w == nullptr) return 0;
    // The window loses the activation and hears of its end before it goes.
    Send(w, "WM_ACTIVATE 0x0", WM_ACTIVATE, WA_INACTIVE, 0);
    w = FindWindow(window);
    if (w == nullptr) return 1;  // destroyed from inside its own procedure
    Send(w, "WM_DESTROY", WM_DESTROY, 0, 0);
    w = FindWindow(window);
    if (w == nullptr) return 1;
    w->alive = false;
    return 1;
}

BOOL ShowWindow(HWND window, int command) {
    Record("ShowWindow " + std::to_string(command));
    WindowRecord* w = FindWindow(window);
    if (w == nullptr) return 0;
    if (command != SW_HIDE) Send(w, "WM_ACTIVATE 0x1", WM_ACTIVATE, WA_ACTIVE, 0);
    return 0;  // the window was hidden before
}

BOOL SetForegroundWindow(HWND window) {
    Record("SetForegroundWindow");
    return FindWindow(window) != nullptr;
}

HWND SetFocus(HWND window) {
    Record("SetFocus");
    return FindWindow(window) ? window : nullptr;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM) {
    Record("DefWindowProcA " + Hex(message) + " " + Hex(wParam));
    WindowRecord* w = FindWindow(window);
    if (w == nullptr) return 0;
    // The two defaults a close request goes through.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        Send(w, "WM_CLOSE", WM_CLOSE, 0, 0);
    } else if (message == WM_CLOSE) {
        DestroyWindow(window);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// user32: the message queue
// ---------------------------------------------------------------------------
BOOL PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags) {
    State& s = S();
    if (message == nullptr) return 0;
    return s.queue.Take(message, removeFlags) ? 1 : 0;
}

BOOL TranslateMessage(const MSG* message) { return message != nullptr && message->message == WM_KEYDOWN; }

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr) return 0;
    // Messages of a window destroyed since they were posted are dropped.
    WindowRecord* w = FindWindow(message->hwnd);
    if (w == nullptr || w->proc == nullptr) return 0;
    return w->proc(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) {
    Record("PostQuitMessage " + std::to_string(exitCode));
    S().queue.PostQuit(exitCode);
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
    WindowRecord* w = FindWindow(window);
    if (ShouldFail("GetDC") || w == nullptr) return nullptr;
    w->dcTaken = true;
    return reinterpret_cast<HDC>(kDcBase + w->id);
}

int ReleaseDC(HWND window, HDC dc) {
    Record("ReleaseDC");
    WindowRecord* w = WindowOfDc(dc);
    if (ShouldFail("ReleaseDC") || w == nullptr || w != FindWindow(window)) return 0;
    w->dcTaken = false;
    return 1;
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
    if (ShouldFail("ChoosePixelFormat") || WindowOfDc(dc) == nullptr) return 0;
    return 1;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    Record("SetPixelFormat " + std::to_string(format));
    WindowRecord* w = WindowOfDc(dc);
    if (ShouldFail("SetPixelFormat") || w == nullptr || format != 1 || request == nullptr) return 0;
    // A window's pixel format is set once for its whole life.
    if (w->pixelFormat != 0) return 0;
    w->pixelFormat = format;
    return 1;
}

BOOL SwapBuffers(HDC dc) {
    Record("SwapBuffers");
    State& s = S();
    BOOL ok = WindowOfDc(dc) != nullptr;
    ++s.swaps;
    if (s.swapHook) {
        std::function<void(int)> hook = s.swapHook;  // the hook may replace itself
        hook(s.swaps);
    }
    return ok;
}

HGLRC wglCreateContext(HDC dc) {
    Record("wglCreateContext");
    State& s = S();
    WindowRecord* w = WindowOfDc(dc);
    if (ShouldFail("wglCreateContext") || w == nullptr || w->pixelFormat == 0) return nullptr;
    // The offscreen colour buffer stands in for the window's client area.
    OffscreenContext* offscreen =
        OffscreenCreate(w->clientWidth > 0 ? w->clientWidth : 1, w->clientHeight > 0 ? w->clientHeight : 1);
    if (offscreen == nullptr) return nullptr;
    ContextRecord c;
    c.id = s.nextHandle++;
    c.offscreen = offscreen;
    s.contexts[c.id] = c;
    return reinterpret_cast<HGLRC>(c.id);
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    State& s = S();
    if (context == nullptr) {
        Record("wglMakeCurrent null");
        if (ShouldFail("wglMakeCurrent")) return 0;
        OffscreenMakeCurrent(nullptr);
        s.currentContext = 0;
        return 1;
    }
    Record("wglMakeCurrent");
    ContextRecord* c = FindContext(context);
    if (ShouldFail("wglMakeCurrent") || c == nullptr || WindowOfDc(dc) == nullptr) return 0;
    if (!OffscreenMakeCurrent(c->offscreen)) return 0;
    s.currentContext = c->id;
    return 1;
}

BOOL wglDeleteContext(HGLRC context) {
    Record("wglDeleteContext");
    State& s = S();
    ContextRecord* c = FindContext(context);
    if (ShouldFail("wglDeleteContext") || c == nullptr) return 0;
    OffscreenDestroy(c->offscreen);
    if (s.currentContext == c->id) s.currentContext = 0;
    s.contexts.erase(c->id);
    return 1;
}

bool HasCurrentContext() { return OffscreenCurrent() != nullptr; }

// ---------------------------------------------------------------------------
// The script
// ---------------------------------------------------------------------------
namespace fake {

void Reset() {
    State& s = S();
    for (auto& entry : s.contexts) OffscreenDestroy(entry.second.offscreen);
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
    State& s = S();
    s.queue.Post(MSG{reinterpret_cast<HWND>(s.lastWindow), message, wParam, lParam});
}

void OnSwapBuffers(std::function<void(int swap)> hook) { S().swapHook = std::move(hook); }

void OnCall(std::function<void(const std::string& line)> hook) { S().callHook = std::move(hook); }

HWND CurrentWindow() { return reinterpret_cast<HWND>(S().lastWindow); }

bool WindowExists() { return FindWindow(reinterpret_cast<HWND>(S().lastWindow)) != nullptr; }

bool ClassRegistered() { return S().classRegistered; }

int CursorCounter() { return S().cursorCounter; }

bool DisplayModeChanged() { return S().modeChanged; }

int LiveContexts() { return static_cast<int>(S().contexts.size()); }

int LiveWindows() {
    int n = 0;
    for (auto& entry : S().windows) n += entry.second.alive ? 1 : 0;
    return n;
}

bool ClientSize(int* width, int* height) {
    WindowRecord* w = FindWindow(reinterpret_cast<HWND>(S().lastWindow));
    if (w == nullptr) return false;
    if (width) *width = w->clientWidth;
    if (height) *height = w->clientHeight;
    return true;
}

}  // namespace fake
}  // namespace platform
