// front.cpp - the operations of platform.h for the emulating backends,
// written once over the window table; each backend's own part is its hooks
// (front.h).
#include "platform/front.h"

namespace platform {

namespace {

struct Front {
    // WM_CLOSE's default processing destroys a window through DestroyWindow
    // (the backend's native window goes with it).
    WindowTable table{DestroyWindow};
    // Why the last failing operation failed (a message box that cannot be
    // shown tells it after its text).
    std::string reason;
    // The buttons down as the messages have told it (MK_LBUTTON, MK_RBUTTON),
    // never the window system's own record, which can be ahead of the queue
    // (SDL has already seen the release of a click whose press is being
    // translated).
    WPARAM buttons = 0;
};

// Never destroyed: exit-time clean-ups of objects built before it (the
// border's, which asks whether a context is current) still reach it.
Front& F() {
    static Front* front = new Front;
    return *front;
}

const Hooks& B() { return BackendHooks(); }

}  // namespace

WindowTable& Table() { return F().table; }

HWND InputWindow() {
    const HWND last = Table().LastWindow();
    return Table().Find(last) != nullptr ? last : nullptr;
}

void Fail(const char* why) { F().reason = why ? why : ""; }

std::string TakeFailure() {
    std::string reason;
    reason.swap(F().reason);
    return reason;
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Table().queue.Post(MSG{window, message, wParam, lParam});
    if (B().messageQueued) B().messageQueued();
}

LPARAM SizeParam(int width, int height) {
    return MAKELPARAM(static_cast<WORD>(width < 0 ? 0 : width), static_cast<WORD>(height < 0 ? 0 : height));
}

void PostButton(HWND window, bool down, bool right, int x, int y, WPARAM modifiers) {
    WindowEntry* w = Table().Find(window);
    if (w == nullptr) return;
    // The flags of a release no longer name the button that went up, whether
    // or not the release reaches the window.
    const WPARAM mask = right ? MK_RBUTTON : MK_LBUTTON;
    F().buttons = down ? (F().buttons | mask) : (F().buttons & ~mask);
    int width = w->clientWidth, height = w->clientHeight;
    if (B().clientSize) B().clientSize(*w, &width, &height);
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const UINT message = right ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP) : (down ? WM_LBUTTONDOWN : WM_LBUTTONUP);
    Post(window, message, F().buttons | (modifiers & (MK_SHIFT | MK_CONTROL)), SizeParam(x, y));
}

void ForgetButton(bool right) { F().buttons &= ~(right ? WPARAM(MK_RBUTTON) : WPARAM(MK_LBUTTON)); }

// ---------------------------------------------------------------------------
// kernel32
// ---------------------------------------------------------------------------
HINSTANCE GetModuleHandleA(const char* moduleName) {
    static int module;  // any stable, non-null address names this program
    return moduleName ? nullptr : reinterpret_cast<HINSTANCE>(&module);
}

BOOL QueryPerformanceCounter(std::int64_t* count) {
    if (count == nullptr) return 0;
    if (!B().clock(count)) {
        *count = 0;
        return 0;
    }
    return 1;
}

BOOL QueryPerformanceFrequency(std::int64_t* frequency) {
    if (frequency == nullptr) return 0;
    *frequency = 1000000000;  // the clock counts nanoseconds
    return 1;
}

// ---------------------------------------------------------------------------
// user32: classes, display mode, cursor, windows
// ---------------------------------------------------------------------------
BOOL RegisterClassA(const WNDCLASSA* windowClass) {
    WindowTable& table = Table();
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr) {
        Fail("incomplete window class");
        return 0;
    }
    if (table.ClassRegistered()) {
        Fail("the window class is already registered");
        return 0;
    }
    if (B().startClass && !B().startClass(*windowClass)) return 0;
    table.AddClass(windowClass);
    B().showCursor(table.CursorCounter() >= 0);
    return 1;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    if (!Table().RemoveClass(className)) {
        Fail("the window class is not registered");
        return 0;
    }
    return 1;
}

std::int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, DWORD) {
    if (mode == nullptr) {
        B().restoreMode();
        return DISP_CHANGE_SUCCESSFUL;
    }
    const DWORD size = DM_PELSWIDTH | DM_PELSHEIGHT;
    if (mode->dmSize != kDevModeSize || (mode->dmFields & size) != size) {
        Fail("incomplete display-mode request");
        return DISP_CHANGE_BADMODE;
    }
    return B().setMode(*mode);
}

int ShowCursor(BOOL show) {
    const int counter = Table().ShowCursor(show != 0);
    B().showCursor(counter >= 0);
    return counter;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
    // A window's frame, where it has one, is the desktop's and lies outside
    // the client area: the rectangle stays as it is.
    return rect != nullptr;
}

HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND, void*, HINSTANCE, void*) {
    WindowTable& table = Table();
    if (!table.IsClass(className)) {
        Fail("the window class is not registered");
        return nullptr;
    }
    int clientWidth = 0, clientHeight = 0;
    void* native = B().makeWindow(title ? title : "", style, x, y, width, height, &clientWidth, &clientHeight);
    if (native == nullptr) return nullptr;
    const HWND window = table.AddWindow(native, clientWidth, clientHeight);
    if (B().windowMade) B().windowMade(window, *table.Find(window));
    // A new window reports its client size while it is being created, or
    // when it is first shown.
    if (!B().sizeOnFirstShow) table.Send(window, WM_SIZE, SIZE_RESTORED, SizeParam(clientWidth, clientHeight));
    return window;
}

BOOL DestroyWindow(HWND window) {
    if (!Table().Destroy(window, [window](WindowEntry& w) { B().destroyWindow(window, w); })) {
        Fail("no such window");
        return 0;
    }
    return 1;
}

BOOL ShowWindow(HWND window, int command) {
    WindowTable& table = Table();
    WindowEntry* w = table.Find(window);
    if (w == nullptr) return 0;
    const bool show = command != SW_HIDE;
    const bool wasVisible = B().showWindow(*w, show);
    if (!show) return wasVisible;
    const bool first = !w->shown;
    w->shown = true;
    if (first && B().sizeOnFirstShow) {
        table.Send(window, WM_SIZE, SIZE_RESTORED, SizeParam(w->clientWidth, w->clientHeight));
        if (table.Find(window) == nullptr) return 0;
    }
    table.Send(window, WM_ACTIVATE, WA_ACTIVE, 0);
    return wasVisible;
}

BOOL SetForegroundWindow(HWND window) {
    WindowEntry* w = Table().Find(window);
    if (w == nullptr) return 0;
    if (B().raiseWindow) B().raiseWindow(*w);
    return 1;
}

HWND SetFocus(HWND window) {
    // Raising the window asked for the focus already.
    return Table().Find(window) != nullptr ? window : nullptr;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The defaults a close request goes through (Alt+F4 among them: without a
    // window manager nobody else turns it into one); everything else has none.
    return Table().DefaultProcessing(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// user32: the message queue (WaitMessage is the backend's own)
// ---------------------------------------------------------------------------
BOOL PeekMessageA(MSG* message, HWND, UINT, UINT, UINT removeFlags) {
    if (message == nullptr) return 0;
    B().pollEvents();
    return Table().queue.Take(message, removeFlags) ? 1 : 0;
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

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
    return B().messageBox(text ? text : "", caption ? caption : "", type);
}

// ---------------------------------------------------------------------------
// gdi32 and wgl (SwapBuffers is the backend's own)
// ---------------------------------------------------------------------------
HDC GetDC(HWND window) {
    HDC dc = Table().TakeDc(window);
    if (dc == nullptr) Fail("no such window");
    return dc;
}

int ReleaseDC(HWND window, HDC dc) {
    if (!Table().ReleaseDc(window, dc)) {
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
    // OpenGL, at most 16 bits of depth and nothing else.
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

HGLRC wglCreateContext(HDC dc) {
    WindowEntry* w = Table().WindowOfDc(dc);
    if (w == nullptr || w->pixelFormat == 0) {
        Fail("the drawing surface has no pixel format");
        return nullptr;
    }
    void* native = B().makeContext(*w);
    return native != nullptr ? Table().AddContext(dc, native) : nullptr;
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    if (context == nullptr) return B().makeCurrent(nullptr, nullptr, nullptr) ? 1 : 0;
    ContextEntry* c = Table().FindContext(context);
    WindowEntry* w = Table().WindowOfDc(dc);
    // A context whose window is gone has lost its native object with it.
    if (c == nullptr || w == nullptr || c->native == nullptr) {
        Fail("no such context or drawing surface");
        return 0;
    }
    return B().makeCurrent(w, context, c->native) ? 1 : 0;
}

BOOL wglDeleteContext(HGLRC context) {
    ContextEntry* c = Table().FindContext(context);
    if (c == nullptr) {
        Fail("no such context");
        return 0;
    }
    B().deleteContext(context, c->native);
    Table().RemoveContext(context);
    return 1;
}

bool HasCurrentContext() { return B().hasCurrentContext(); }

}  // namespace platform
