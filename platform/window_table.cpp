// window_table.cpp - the classic window-system bookkeeping of the emulating backends,
// compiled once for all of them.
#include "platform/window_table.h"

namespace platform {

// Keeps the emulated windows, device contexts and rendering contexts, and carries messages into
// window procedures. The order of use is class, window, taken device context, pixel format,
// rendering context; the last two steps are refused when the one before is missing. Handles are
// turned back into numbers and looked up on each use. Procedures may call back into the table and
// destroy their own window, so entries are looked up again after a message is sent.
bool WindowTable::AddClass(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr) {
        return false;
    }
    if (classRegistered_) return false;
    classRegistered_ = true;
    // Kept as a string of its own, so the caller's name need not outlive this call.
    className_ = windowClass->lpszClassName;
    classProc_ = windowClass->lpfnWndProc;
    return true;
}

bool WindowTable::RemoveClass(const char* className) {
    if (!IsClass(className)) return false;
    classRegistered_ = false;
    classProc_ = nullptr;
    return true;
}

// Compares the text, not the pointer. The null test must come first, as a std::string may not be
// compared with a null pointer.
bool WindowTable::IsClass(const char* className) const {
    return classRegistered_ && className != nullptr && className_ == className;
}

HWND WindowTable::AddWindow(void* native, int clientWidth, int clientHeight) {
    WindowEntry w;
    // The procedure is copied into the window, so removing the class later leaves existing windows
    // working.
    w.proc = classProc_;
    w.native = native;
    w.clientWidth = clientWidth;
    w.clientHeight = clientHeight;
    // Windows and contexts draw on the same counter: if the first window is 1, a context made next
    // is 2, and neither number is given out again.
    const std::uintptr_t id = nextHandle_++;
    windows_[id] = w;
    // Destroy does not reset this, so the last window's handle may be a dead one, which Find
    // answers with null.
    lastWindow_ = id;
    return reinterpret_cast<HWND>(id);
}

WindowEntry* WindowTable::Find(HWND window) {
    auto it = windows_.find(reinterpret_cast<std::uintptr_t>(window));
    return it == windows_.end() ? nullptr : &it->second;
}

bool WindowTable::Destroy(HWND window, const std::function<void(WindowEntry&)>& release) {
    if (Find(window) == nullptr) return false;
    // The window loses the activation and hears of its end before it goes.
    Send(window, WM_ACTIVATE, WA_INACTIVE, 0);
    if (Find(window) == nullptr) return true;  // destroyed from inside its own procedure
    Send(window, WM_DESTROY, 0, 0);
    // Looked up afresh, because the procedure may have erased the entry during WM_DESTROY and the
    // old pointer would dangle.
    WindowEntry* w = Find(window);
    if (w == nullptr) return true;
    // Must run before the erase, while the entry and its native pointer still exist.
    if (release) release(*w);
    windows_.erase(reinterpret_cast<std::uintptr_t>(window));
    // Messages still queued for it go nowhere (Dispatch drops them).
    return true;
}

HDC WindowTable::TakeDc(HWND window) {
    WindowEntry* w = Find(window);
    if (w == nullptr) return nullptr;
    w->dcTaken = true;
    // Computed, not stored: window 3 has device context 0x10003, and taking it twice gives the
    // same value.
    return reinterpret_cast<HDC>(kDcBase + reinterpret_cast<std::uintptr_t>(window));
}

bool WindowTable::ReleaseDc(HWND window, HDC dc) {
    WindowEntry* w = WindowOfDc(dc);
    if (w == nullptr || w != Find(window)) return false;
    w->dcTaken = false;
    return true;
}

HWND WindowTable::WindowHandleOfDc(HDC dc) {
    const std::uintptr_t v = reinterpret_cast<std::uintptr_t>(dc);
    // Rejects null and keeps the subtraction from wrapping around; kDcBase itself would mean
    // window 0, which is never given out.
    if (v <= kDcBase) return nullptr;
    const HWND window = reinterpret_cast<HWND>(v - kDcBase);
    WindowEntry* w = Find(window);
    return (w != nullptr && w->dcTaken) ? window : nullptr;
}

WindowEntry* WindowTable::WindowOfDc(HDC dc) { return Find(WindowHandleOfDc(dc)); }

bool WindowTable::SetPixelFormat(HDC dc, int format) {
    // Null also when the device context was released, so the format has to be set while it is
    // taken.
    WindowEntry* w = WindowOfDc(dc);
    // A window's pixel format is set once for its whole life.
    if (w == nullptr || format != kPixelFormat || w->pixelFormat != 0) return false;
    w->pixelFormat = format;
    return true;
}

HGLRC WindowTable::AddContext(HDC dc, void* native) {
    const HWND window = WindowHandleOfDc(dc);
    WindowEntry* w = Find(window);
    if (w == nullptr || w->pixelFormat == 0) return nullptr;
    ContextEntry c;
    c.window = window;
    c.native = native;
    const std::uintptr_t id = nextHandle_++;
    contexts_[id] = c;
    return reinterpret_cast<HGLRC>(id);
}

ContextEntry* WindowTable::FindContext(HGLRC context) {
    auto it = contexts_.find(reinterpret_cast<std::uintptr_t>(context));
    return it == contexts_.end() ? nullptr : &it->second;
}

// An unknown handle is ignored. Only the table's entry goes; `native` is not released here.
void WindowTable::RemoveContext(HGLRC context) { contexts_.erase(reinterpret_cast<std::uintptr_t>(context)); }

LRESULT WindowTable::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowEntry* w = Find(window);
    if (w == nullptr) return 0;
    // Comes before the procedure test, so messages to a window without a procedure are observed
    // too.
    if (onSend) onSend(message, wParam, lParam);
    if (w->proc == nullptr) return 0;
    // An indirect call: the procedure must not wait (platform.h, rule 7).
    return w->proc(window, message, wParam, lParam);
}

LRESULT WindowTable::Dispatch(const MSG* message) {
    if (message == nullptr) return 0;
    WindowEntry* w = Find(message->hwnd);
    if (w == nullptr || w->proc == nullptr) return 0;
    // An indirect call: the procedure must not wait (platform.h, rule 7).
    return w->proc(message->hwnd, message->message, message->wParam, message->lParam);
}

// Each step sends the next message through the window's procedure, not straight to the
// destruction, so a program can stop the close by handling SC_CLOSE or WM_CLOSE itself.
LRESULT WindowTable::DefaultProcessing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Find(window) == nullptr) return 0;
    const WPARAM kF4 = VK_F1 + 3;
    const LPARAM kAltHeld = LPARAM(1) << 29;  // the key message's context code
    if (message == WM_SYSKEYDOWN && wParam == kF4 && (lParam & kAltHeld) != 0) {
        Send(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        // The mask drops the low four bits, which Windows reserves for itself in a system command:
        // 0xF063 still counts as SC_CLOSE (0xF060).
        Send(window, WM_CLOSE, 0, 0);
    } else if (message == WM_CLOSE) {
        if (destroyWindow_ != nullptr) destroyWindow_(window);
    }
    return 0;
}

}  // namespace platform
