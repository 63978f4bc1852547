// book.h - the book's layout and its turning state.
//
// Scene units: one unit is one pixel of the border picture. The scene rectangle
// runs from (0, 0) to (bgWidth, bgHeight) at z = 0, x to the right, y up.
#pragma once

#include "book/page_list.h"
#include "book/tiled_texture.h"

enum TurnState : int { TURN_NONE = 0, TURN_FORWARD = 1, TURN_BACKWARD = 2 };

// Layout, set by LoadBorder and LoadPages.
extern int bgWidth, bgHeight;    // scene size; 1024 x 768 until the first LoadBorder
extern int borderX, borderY;     // the border's lower-left corner in the scene
extern int pageWidth, pageHeight, leftPageX, pageY, pageCount;

// Turning state.
extern int currentPage;          // left page of the spread shown (or a turn leads to); even
extern TurnState turnState;
extern TurnState lastTurnState;  // the turnState the previous frame saw
// Set by TurnForward/TurnBackward when they start a turn; the next DrawBook
// restarts the clock for it even when turnState reads as the previous frame saw
// it (a turn started again right after one ended in the same direction).
extern bool turnStartPending;

// Loading (run by InitScene, with the rendering context current).
int LoadBorder();
int LoadPages();
void AppendPage(int resourceId);

// Commands and drawing.
void TurnForward();
void TurnBackward();
int RenderFrame();
void DrawBook();
