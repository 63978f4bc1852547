// conformance_driver.h - the desktop's side of the window-system layer's
// conformance suite: what a user and a window manager would do to a window.
//
// The suite (conformance_test.cpp) is written once against platform.h and
// linked with one backend and that backend's driver:
//   driver_double.cpp  the test double: input is posted into its queue, packed
//                      by the same key table the SDL backend uses
//   driver_x11.cpp     the SDL backend on an X server of the test's own
//                      (Xvfb): real key presses and clicks through XTest, the
//                      close request as a window manager sends it
//   driver_win32.cpp   the native Win32 backend under Wine (or on Windows):
//                      key presses and clicks through SendInput into the
//                      system's input queue, WM_SYSCOMMAND SC_CLOSE for the
//                      close box
//   driver_web.cpp     the web backend in a real browser (headless Chromium):
//                      the page's DOM events on the page and the scaled
//                      canvas, the page about to unload as the close request
//
// Input is asynchronous on real backends: the suite pumps the layer's queue
// until what it waits for arrives, or a few seconds have passed.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace driver {

// Once per test program, before any test: false, with the reason, when the
// backend cannot run here (no display to drive).
bool Start(std::string* why);

// Before each test: the backend and the driver back to a clean state.
void Reset();

// The user presses the keys in order (virtual-key codes), holding each, then
// releases them in reverse order: {VK_MENU, VK_RETURN} is Alt+Enter.
bool PressKeys(platform::HWND window, const std::vector<platform::WPARAM>& keys);

// The user clicks (presses and releases) the left or right button at a
// position of the window's client area.
bool Click(platform::HWND window, int x, int y, bool right);

// The user presses the left button at (fromX, fromY) of the window's client
// area, moves the pointer to (toX, toY) of the same coordinates, which may lie
// outside the client area, and releases it there.
bool Drag(platform::HWND window, int fromX, int fromY, int toX, int toY);

// The desktop asks the window to close, as its close box does.
bool RequestClose(platform::HWND window);

// The window is put out of sight and brought back, as the desktop tells it:
// on the web, the page's tab hidden and shown again (the page's own
// visibilitychange events, the page's state as a hidden tab has it). False
// when the driver cannot (the window is then left as it is).
bool HideAndShowAgain(platform::HWND window);

// Whether the pointer shows over the window's client area, in *shown. False
// when the driver cannot tell (Windows keeps its cursor's counter itself).
bool PointerShown(platform::HWND window, bool* shown);

// Whether input already queued comes out before a WM_QUIT posted after it.
// The emulating backends queue input with the posted messages: yes. Windows
// keeps the devices' input in a queue of its own, which it reads only after
// the posted messages and the quit request: no (the input still comes, after).
bool InputBeforeQuit();

}  // namespace driver
