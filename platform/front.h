// front.h - the front of the emulating backends: the operations of platform.h
// written once, over the shared window table (window_table.h), for every
// backend that emulates the classic window system. The front checks the
// arguments, keeps the layer's rules (the class, windows and device contexts,
// pixel formats, display-mode requests, the messages sent from inside window
// operations, button and key messages) and calls the backend only for what
// its own window system does: a backend is its Hooks, filled in once, plus
// the two operations that wait (below). Internal to platform/: only the
// backends include it.
//
// The operations that wait, WaitMessage and SwapBuffers, are each backend's
// own, called directly: nothing may wait inside a call made through a
// function pointer (platform.h), and the hooks are function pointers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/window_table.h"

namespace platform {

// What a backend does with its own window system. A hook marked optional may
// be null: the front then does nothing there. None of them may wait.
struct Hooks {
    // The monotonic clock in nanoseconds; false when it cannot be read.
    bool (*clock)(std::int64_t* nanoseconds) = nullptr;

    // A complete class is about to be registered (none is): starts what
    // windows need (the display). False, after Fail, when it cannot. Optional.
    bool (*startClass)(const WNDCLASSA& windowClass) = nullptr;

    // A display-mode request of the right size with a width and a height; its
    // DISP_CHANGE_* answer. And back to the user's own mode.
    std::int32_t (*setMode)(const DEVMODEA& mode) = nullptr;
    void (*restoreMode)() = nullptr;

    // The pointer shown over the windows, or hidden (the display counter has
    // changed, or the class has been registered).
    void (*showCursor)(bool shown) = nullptr;

    // A window of the registered class: its native object and client size, or
    // null (after Fail). Then, once it has a handle, what goes with it
    // (optional).
    void* (*makeWindow)(const char* title, DWORD style, int x, int y, int width, int height, int* clientWidth,
                        int* clientHeight) = nullptr;
    void (*windowMade)(HWND window, WindowEntry& entry) = nullptr;
    // The first WM_SIZE comes from the first ShowWindow, not from
    // CreateWindowExA (as Windows does for a top-level window).
    bool sizeOnFirstShow = false;
    // Shows or hides the window; whether it was visible before.
    bool (*showWindow)(WindowEntry& entry, bool show) = nullptr;
    // Brings the window to the front (optional).
    void (*raiseWindow)(WindowEntry& entry) = nullptr;
    // Lets go of the window's native object: the window is leaving the table.
    void (*destroyWindow)(HWND window, WindowEntry& entry) = nullptr;
    // The window's client size now (optional: the size it was made with).
    void (*clientSize)(WindowEntry& entry, int* width, int* height) = nullptr;

    // PeekMessageA: the events that have come, as messages at the end of the
    // queue (Post). Never waits.
    void (*pollEvents)() = nullptr;
    // A message has been queued (optional): a wait may end.
    void (*messageQueued)() = nullptr;

    // MessageBoxA, its texts never null.
    int (*messageBox)(const char* text, const char* caption, UINT type) = nullptr;

    // A rendering context for the window (its pixel format set): its native
    // object, or null (after Fail).
    void* (*makeContext)(WindowEntry& entry) = nullptr;
    // Makes the context current on the window (entry and native never null),
    // or, with a null entry, none current.
    bool (*makeCurrent)(WindowEntry* entry, HGLRC context, void* native) = nullptr;
    // Lets go of a context's native object: the context is leaving the table.
    void (*deleteContext)(HGLRC context, void* native) = nullptr;
    bool (*hasCurrentContext)() = nullptr;
};

// The backend's hooks: defined by the one backend linked in.
const Hooks& BackendHooks();

// --- What the front keeps, for the backends' own code.
// The window table (handles, the class, the queue, the cursor counter).
WindowTable& Table();
// The last window made, while it lives; null otherwise. The card has one
// window, and input that names none is its.
HWND InputWindow();
// Why the operation under way fails, in the platform's words.
void Fail(const char* why);
// The reason recorded last, cleared.
std::string TakeFailure();
// A message at the end of the queue.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A size or a client position in a message's lParam (negative values as 0).
LPARAM SizeParam(int width, int height);
// A button going down or up at a client position, modifiers MK_SHIFT and
// MK_CONTROL. As on the classic platform without a capture of the mouse (the
// card never takes one), the window hears of a button only over its client
// area: a release outside it is dropped, wherever the button went down. The
// buttons reported down are those the messages have told of so far.
void PostButton(HWND window, bool down, bool right, int x, int y, WPARAM modifiers);
// A button's press that ends in no release (a touch cancelled): it is up.
void ForgetButton(bool right);

}  // namespace platform
