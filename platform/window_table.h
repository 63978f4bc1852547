// window_table.h - the classic window-system bookkeeping, kept once for every
// backend that emulates it: the one window class, windows, device contexts
// and pixel formats, rendering contexts, the message queue, the messages sent
// from inside window operations, and the cursor's display counter. A native
// Win32 backend has the real thing and does not use it.
//
// It keeps the rules of platform.h: handles are small numbers, never
// pointers, so a stale handle is looked up, not dereferenced, and refused;
// ids are never reused. The backend keeps its own object for each window and
// context (an SDL window, an OSMesa context) in `native`, and does the
// drawing-side work. The table is compiled once (its own library) and calls
// nothing of a backend by name: the one backend operation it needs, the
// destruction a WM_CLOSE's default processing asks for, is handed to it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/message_queue.h"
#include "platform/platform.h"

namespace platform {

struct WindowEntry {
    WNDPROC proc = nullptr;
    bool dcTaken = false;  // GetDC handed out its device context, not released since
    int pixelFormat = 0;   // 0 until SetPixelFormat, which sets it once
    void* native = nullptr;
    int clientWidth = 0;   // the client size the window was made with
    int clientHeight = 0;
    bool shown = false;    // ShowWindow has shown it at least once
};

struct ContextEntry {
    HWND window = nullptr;  // the window of the device context it was made for
    void* native = nullptr;
};

class WindowTable {
public:
    // The backend's DestroyWindow: what WM_CLOSE's default processing calls,
    // so that a window closed that way goes through the backend's own steps
    // (releasing its native object, recording the call, failing on demand).
    typedef BOOL (*DestroyStep)(HWND window);
    explicit WindowTable(DestroyStep destroyWindow) : destroyWindow_(destroyWindow) {}

    // Device context of window n: kDcBase + n.
    static const std::uintptr_t kDcBase = 0x10000;
    // The layer's one pixel format (RGBA, double-buffered, 16-bit depth).
    static const int kPixelFormat = 1;

    // --- The one window class
    // False for an incomplete class (no procedure or no name) or while one is registered.
    bool AddClass(const WNDCLASSA* windowClass);
    // False unless that very class is registered.
    bool RemoveClass(const char* className);
    bool IsClass(const char* className) const;
    bool ClassRegistered() const { return classRegistered_; }

    // --- Windows
    // A new window of the registered class; it becomes the last window.
    HWND AddWindow(void* native, int clientWidth, int clientHeight);
    // The live window of a handle, or null (unknown, destroyed, or null).
    WindowEntry* Find(HWND window);
    HWND LastWindow() const { return reinterpret_cast<HWND>(lastWindow_); }
    std::map<std::uintptr_t, WindowEntry>& Windows() { return windows_; }
    int WindowCount() const { return static_cast<int>(windows_.size()); }

    // DestroyWindow's sequence: WM_ACTIVATE (WA_INACTIVE), then WM_DESTROY,
    // then release(entry) and the window leaves the table. A procedure that
    // destroys its own window from inside either message ends the sequence
    // there (the inner call did the rest). False for a window that is not live.
    bool Destroy(HWND window, const std::function<void(WindowEntry&)>& release);

    // --- Device contexts and the pixel format
    HDC TakeDc(HWND window);                   // null for a window that is not live
    bool ReleaseDc(HWND window, HDC dc);       // false unless dc is that window's, taken
    WindowEntry* WindowOfDc(HDC dc);           // the live window whose taken dc this is, or null
    HWND WindowHandleOfDc(HDC dc);             // the handle of that window, or null
    bool SetPixelFormat(HDC dc, int format);   // the one format, once per window

    // --- Rendering contexts
    // A context for a taken dc whose window has its pixel format; null otherwise.
    HGLRC AddContext(HDC dc, void* native);
    ContextEntry* FindContext(HGLRC context);
    void RemoveContext(HGLRC context);
    std::map<std::uintptr_t, ContextEntry>& Contexts() { return contexts_; }
    int ContextCount() const { return static_cast<int>(contexts_.size()); }

    // --- Messages
    // Sends a message into the window's procedure at once (0 when the window
    // is not live). The observer, when set, hears of it first. The procedure
    // is called through its pointer: nothing it calls may wait (platform.h,
    // rule 7).
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> onSend;
    // DispatchMessageA: a queued message into its window's procedure; dropped
    // (0) when the window is gone since. Not observed. Called through its
    // pointer, as Send.
    LRESULT Dispatch(const MSG* message);
    // DefWindowProcA's defaults for a close request: Alt+F4 (WM_SYSKEYDOWN of
    // F4 with Alt held) sends WM_SYSCOMMAND SC_CLOSE; WM_SYSCOMMAND SC_CLOSE
    // sends WM_CLOSE; WM_CLOSE destroys the window (through the destroy step
    // the backend handed over).
    LRESULT DefaultProcessing(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    MessageQueue queue;

    // --- The cursor: ShowCursor's display counter (shown while 0 or more).
    int ShowCursor(bool show) { return cursorCounter_ += show ? 1 : -1; }
    int CursorCounter() const { return cursorCounter_; }

private:
    DestroyStep destroyWindow_;
    bool classRegistered_ = false;
    std::string className_;
    WNDPROC classProc_ = nullptr;

    std::map<std::uintptr_t, WindowEntry> windows_;
    std::map<std::uintptr_t, ContextEntry> contexts_;
    std::uintptr_t nextHandle_ = 1;
    std::uintptr_t lastWindow_ = 0;
    int cursorCounter_ = 0;
};

}  // namespace platform
