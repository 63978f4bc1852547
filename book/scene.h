// scene.h - the scene's projection and its fixed OpenGL state: what the book
// needs of the rendering context it draws into, whichever program owns the
// window (the card) or has none (bookshot).
#pragma once

extern int windowWidth;  // size last given to ResizeViewport
extern int windowHeight;

// Viewport and perspective projection for a size in pixels; a height of 0 is
// taken as 1. At depth 3 x bgWidth the view is exactly bgWidth wide.
void ResizeViewport(int width, int height);

// Loads the book into the current context, laid out for a window or for
// fullscreen, and sets the fixed OpenGL state. False after the failing load
// step has reported its message (loadErrorReporter, book.h).
bool InitScene(bool fullscreenLayout);

// Starts decoding the book's pictures on a worker thread, so that the next
// InitScene only uploads them: a program calls it before it makes its window
// and OpenGL context, which take far longer. ForgetPreparedScene waits for the
// worker and frees what InitScene did not take (all of it when InitScene never
// ran); after it every picture is decoded when loaded, as without PrepareScene.
void PrepareScene();
void ForgetPreparedScene();
// Waits until the pictures are decoded, keeping them for InitScene: nothing
// runs beside the calling thread after it.
void FinishPreparingScene();
