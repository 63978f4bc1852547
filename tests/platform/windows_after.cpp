// windows_after.cpp - read by the Windows syntax check: the layer's header
// before <windows.h>, then a thin WinMain as the card's Windows entry point
// is, calling CardMain.
#include "platform/platform.h"
#include "shell/card_main.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/gl.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return CardMain(); }

static_assert(WM_ACTIVATE == 0x0006 && MK_LBUTTON == 0x0001, "<windows.h>'s own macros");
platform::HWND Layer(platform::MSG* message) { return message->hwnd; }
