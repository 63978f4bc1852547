// windows_first.cpp - read by the Windows syntax check: the layer's header
// after <windows.h>, as the native backend may include them. Windows' macros
// are back after it, with the values the layer gives the same names.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/gl.h"
#include "platform/platform.h"

static_assert(WM_SIZE == 0x0005 && WM_SYSKEYUP == 0x0105 && VK_RETURN == 0x0D && SC_CLOSE == 0xF060,
              "<windows.h>'s own macros are back after the layer's header");
static_assert(sizeof(platform::PIXELFORMATDESCRIPTOR) == sizeof(::PIXELFORMATDESCRIPTOR),
              "the layer's pixel-format request has the classic size");

// A window procedure of each kind in one file: Windows' names unqualified,
// the layer's qualified.
LRESULT CALLBACK NativeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && LOWORD(lParam) == 0) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

platform::LRESULT LayerProcedure(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    return platform::DefWindowProcA(window, message, wParam, lParam);
}
