// book.h - the book's layout and its turning state.
//
// Scene units: one unit is one pixel of the border picture. The scene rectangle
// runs from (0, 0) to (bgWidth, bgHeight) at z = 0, x to the right, y up; every
// position names a picture's lower-left corner.
//
// Ownership: the book owns the pages it loads (heap TiledTextures linked into
// `pages`) and `border`. Each InitScene loads them into the context current at
// the time. Pages left from an earlier context (the window/fullscreen switch
// destroyed it) are dropped by the next LoadPages without any OpenGL call: their
// names belonged to the old context. At process exit the pages are freed, their
// textures deleted only if a context is still current.
#pragma once

#include "book/page_list.h"
#include "book/tiled_texture.h"

enum TurnState : int { TURN_NONE = 0, TURN_FORWARD = 1, TURN_BACKWARD = 2 };

// Layout, set by LoadBorder and LoadPages.
extern int bgWidth, bgHeight;    // scene size; 1024 x 768 until the first LoadBorder
extern int borderX, borderY;     // the border's lower-left corner in the scene
extern int pageWidth, pageHeight, leftPageX, pageY, pageCount;

// Turning state.
extern bool tilted;              // the book leans back by 30 degrees (a right click inverts it)
extern int currentPage;          // left page of the spread shown (or a turn leads to); even
extern TurnState turnState;
extern TurnState lastTurnState;  // the turnState the previous frame saw
// Set by TurnForward/TurnBackward when they start a turn; the next DrawBook
// restarts the clock for it even when turnState reads as the previous frame saw
// it (a turn started again right after one ended in the same direction).
extern bool turnStartPending;

// Where the loading steps report a failure, as one line of text ("No pages
// found to display"). Each program that shows the book supplies its own: the
// card a message box (ShowError), bookshot its stderr message. Null: the
// failure is only returned.
typedef void (*LoadErrorReporter)(const char* text);
extern LoadErrorReporter loadErrorReporter;

// Loading (run by InitScene, with the rendering context current). 1 on
// success; 0 after the failure was reported through loadErrorReporter.
// The pictures are the card's embedded ones (resources/card_pictures.h).
int LoadBorder(bool fullscreenLayout);  // the border; the scene size and the border's corner
int LoadPages();                        // the pages; the spread's layout and pageCount
void AppendPage(int resourceId);        // a page that cannot be decoded is left out silently

// Which turns the book can show, named by the spread a turn leads to (its left
// page): a forward turn to page p carries pages p - 1 and p on its leaf, a
// backward turn to p carries p + 1 and p + 2. Both leaf pages must exist.
bool ForwardTurnPossible(int toPage);
bool BackwardTurnPossible(int toPage);

// Commands and drawing. A turn lasts 1000 ms of turnClock, counted from the
// first frame that sees it.
void TurnForward();
void TurnBackward();
int RenderFrame();  // the whole frame into the current context's back buffer; always 1
void DrawBook();
// Whether the next DrawBook would draw what the previous one drew and change
// nothing: no turn running, none just ended or started (the clock has nothing
// to restart).
bool BookAtRest();
