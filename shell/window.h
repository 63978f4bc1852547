// window.h - the card's one window and its OpenGL rendering context. The
// projection and the scene's fixed state are the book's (book/scene.h).
//
// Closed state: no class registered, no window, hRC/hDC/hWnd null.
// Open state:   class registered, window shown, pixel format set, hRC current,
//               book loaded (InitScene ran).
// All state is global and lives on the program's one thread.
#pragma once

#include "platform/platform.h"

extern bool fullscreen;     // the window is a fullscreen popup on a changed display mode

extern platform::HINSTANCE hInstance;
extern platform::HWND hWnd;
extern platform::HDC hDC;
extern platform::HGLRC hRC;

// A message box with the caption "ERROR" and the information icon, no owner:
// how the card shows the book's load failures.
void ShowError(const char* text);

// Opens the window, context and scene; false after the failure was reported and
// everything made so far was released.
bool OpenDisplayWindow(const char* title, int width, int height, int bits, bool wantFullscreen);

// Releases everything OpenDisplayWindow made; valid in any state.
void CloseDisplayWindow();
