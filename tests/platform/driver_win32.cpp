// driver_win32.cpp - the conformance suite's desktop for the native Win32
// backend (under Wine, on an X server of the test's own; or on Windows itself):
// key presses and clicks go through SendInput into the system's input queue,
// as a keyboard and a mouse put them there, to the window brought forward
// first; the close request is the close box's WM_SYSCOMMAND SC_CLOSE.
//
// This file includes <windows.h>: the layer's names are written qualified.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

#include "tests/platform/conformance_driver.h"

namespace {

::HWND Native(platform::HWND window) { return reinterpret_cast<::HWND>(window); }

// Keys a keyboard sends with the extended-key prefix.
bool Extended(WORD vk) {
    switch (vk) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
    case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END: case VK_INSERT: case VK_DELETE:
    case VK_RCONTROL: case VK_RMENU: case VK_DIVIDE:
        return true;
    default:
        return false;
    }
}

INPUT Key(WORD vk, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (Extended(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

INPUT Button(bool right, bool up) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = right ? (up ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_RIGHTDOWN)
                             : (up ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN);
    return input;
}

bool Send(std::vector<INPUT>& inputs) {
    const UINT count = static_cast<UINT>(inputs.size());
    return ::SendInput(count, inputs.data(), sizeof(INPUT)) == count;
}

// Input goes to the foreground window's focus.
bool Forward(::HWND window) {
    if (!::IsWindow(window)) return false;
    ::SetForegroundWindow(window);
    ::SetFocus(window);
    return true;
}

}  // namespace

bool driver::Start(std::string* why) {
    if (::GetSystemMetrics(SM_CXSCREEN) <= 0) {
        *why = "no screen to show windows on";
        return false;
    }
    return true;
}

void driver::Reset() {}

bool driver::PressKeys(platform::HWND window, const std::vector<platform::WPARAM>& keys) {
    if (!Forward(Native(window))) return false;
    std::vector<INPUT> inputs;
    for (platform::WPARAM key : keys) inputs.push_back(Key(static_cast<WORD>(key), false));
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) inputs.push_back(Key(static_cast<WORD>(*key), true));
    return Send(inputs);
}

bool driver::Click(platform::HWND window, int x, int y, bool right) {
    ::HWND native = Native(window);
    if (!Forward(native)) return false;
    POINT point = {x, y};
    if (!::ClientToScreen(native, &point) || !::SetCursorPos(point.x, point.y)) return false;
    std::vector<INPUT> inputs = {Button(right, false), Button(right, true)};
    return Send(inputs);
}

bool driver::Drag(platform::HWND window, int fromX, int fromY, int toX, int toY) {
    ::HWND native = Native(window);
    if (!Forward(native)) return false;
    POINT from = {fromX, fromY}, to = {toX, toY};
    if (!::ClientToScreen(native, &from) || !::ClientToScreen(native, &to)) return false;
    if (!::SetCursorPos(from.x, from.y)) return false;
    std::vector<INPUT> down = {Button(false, false)};
    if (!Send(down)) return false;
    // Each button input takes the pointer's position when it is sent.
    if (!::SetCursorPos(to.x, to.y)) return false;
    std::vector<INPUT> up = {Button(false, true)};
    return Send(up);
}

bool driver::RequestClose(platform::HWND window) {
    return ::PostMessageA(Native(window), WM_SYSCOMMAND, SC_CLOSE, 0) != 0;
}

// The devices' input waits in the system's input queue, read after WM_QUIT.
bool driver::HideAndShowAgain(platform::HWND) { return false; }

// The cursor and its counter are the system's own (Wine's, under the tests).
bool driver::PointerShown(platform::HWND, bool*) { return false; }

bool driver::InputBeforeQuit() { return false; }
