// window.h - the card's one window, its OpenGL rendering context, the projection
// and the scene's fixed OpenGL state.
//
// Closed state: no class registered, no window, hRC/hDC/hWnd null.
// Open state:   class registered, window shown, pixel format set, hRC current,
//               book loaded (InitScene ran).
// All state is global and lives on the program's one thread.
#pragma once

#include "platform/platform.h"

extern bool fullscreen;     // the window is a fullscreen popup on a changed display mode
extern int windowWidth;     // size last given to ResizeViewport
extern int windowHeight;

extern platform::HINSTANCE hInstance;
extern platform::HWND hWnd;
extern platform::HDC hDC;
extern platform::HGLRC hRC;

// A message box with the caption "ERROR" and the information icon, no owner.
void ShowError(const char* text);

// Viewport and perspective projection for a size in pixels; a height of 0 is
// taken as 1. At depth 3 x bgWidth the view is exactly bgWidth wide.
void ResizeViewport(int width, int height);

// Loads the book into the current context and sets the fixed OpenGL state.
// False after the failing load step has shown its message.
bool InitScene();

// Opens the window, context and scene; false after the failure was reported and
// everything made so far was released.
bool OpenDisplayWindow(const char* title, int width, int height, int bits, bool wantFullscreen);

// Releases everything OpenDisplayWindow made; valid in any state.
void CloseDisplayWindow();
