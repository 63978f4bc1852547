// driver_double.cpp - the conformance suite's desktop for the test double:
// input is posted into the double's queue, each key message packed by the
// key table the SDL backend uses, so the suite also checks that packing.
#include <SDL2/SDL_scancode.h>

#include "platform/platform_double.h"
#include "platform/sdl_keys.h"
#include "tests/platform/conformance_driver.h"

using namespace platform;

namespace {

int ScancodeOf(WPARAM vk) {
    switch (vk) {
    case VK_RIGHT: return SDL_SCANCODE_RIGHT;
    case VK_LEFT: return SDL_SCANCODE_LEFT;
    case VK_SPACE: return SDL_SCANCODE_SPACE;
    case VK_ESCAPE: return SDL_SCANCODE_ESCAPE;
    case VK_RETURN: return SDL_SCANCODE_RETURN;
    case VK_MENU: return SDL_SCANCODE_LALT;
    case VK_SHIFT: return SDL_SCANCODE_LSHIFT;
    default:
        if (vk >= 'A' && vk <= 'Z') return SDL_SCANCODE_A + static_cast<int>(vk - 'A');
        return SDL_SCANCODE_UNKNOWN;
    }
}

bool PostKey(WPARAM vk, bool down, bool altHeld) {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    if (!SdlKeyToMessage(ScancodeOf(vk), down, false, altHeld, true, &message, &wParam, &lParam)) return false;
    fake::PostMessage(message, wParam, lParam);
    return true;
}

}  // namespace

namespace driver {

bool Start(std::string*) { return true; }

void Reset() { fake::Reset(); }

bool PressKeys(HWND window, const std::vector<WPARAM>& keys) {
    if (window != fake::CurrentWindow()) return false;
    bool altHeld = false;
    for (WPARAM vk : keys) {
        if (!PostKey(vk, true, altHeld)) return false;
        if (vk == VK_MENU) altHeld = true;
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        if (*it == VK_MENU) altHeld = false;
        if (!PostKey(*it, false, altHeld)) return false;
    }
    return true;
}

bool Click(HWND window, int x, int y, bool right) {
    if (window != fake::CurrentWindow()) return false;
    const LPARAM where = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
    fake::PostMessage(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, where);
    fake::PostMessage(right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, where);
    return true;
}

bool Drag(HWND window, int fromX, int fromY, int toX, int toY) {
    if (window != fake::CurrentWindow()) return false;
    int width = 0, height = 0;
    if (!fake::ClientSize(&width, &height)) return false;
    fake::PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(fromX), static_cast<WORD>(fromY)));
    // The double stands in for the system's input too: as the classic platform
    // does without a capture, the release reaches the window only over its
    // client area.
    if (toX >= 0 && toY >= 0 && toX < width && toY < height) {
        fake::PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(toX), static_cast<WORD>(toY)));
    }
    return true;
}

bool RequestClose(HWND window) {
    if (window != fake::CurrentWindow()) return false;
    // As the SDL backend delivers a window manager's close request.
    fake::PostMessage(WM_CLOSE, 0, 0);
    return true;
}

// The double queues input with the posted messages.
bool HideAndShowAgain(HWND) { return false; }  // no desktop to hide it

// The double keeps ShowCursor's counter as Windows does: shown while 0 or more.
bool PointerShown(HWND, bool* shown) {
    *shown = fake::CursorCounter() >= 0;
    return true;
}

bool InputBeforeQuit() { return true; }

}  // namespace driver
