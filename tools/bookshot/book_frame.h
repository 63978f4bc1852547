// book_frame.h - frames of the real book drawn offscreen (Mesa's OSMesa), with
// the card's own InitScene, RenderFrame and DrawBook and its embedded pictures.
//
// Output layout: RGB, 3 bytes a pixel, rows TOP FIRST (as image files store
// them), width x height of the viewport. The caller owns the vector.
// One scene at a time: OpenBookScene makes the context current on this thread
// and CloseBookScene destroys it. Frames can be drawn from it any number of
// times (an animation draws every frame of a turn from one scene).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "book/book.h"

struct BookFrameRequest {
    int page = 0;                  // currentPage: the spread shown, or the one a turn leads to
    TurnState turn = TURN_NONE;    // turnState of the frame
    std::uint32_t ms = 0;          // turnClock's reading in the frame
    bool tilt = false;             // tilted
};

// Makes the offscreen context, lays the scene out as the card does in a window
// or in fullscreen (InitScene), and sizes the viewport: width x height as after
// a window resize, or the scene size when both are 0. False with a message in
// *error (the card's own message boxes, when a load step failed).
bool OpenBookScene(bool fullscreen, int width, int height, std::string* error);

// Whether the open scene's book can show the request (an even page that
// exists; a turn whose leaf pages exist). False with the reason in *error.
bool CheckBookFrame(const BookFrameRequest& request, std::string* error);

// Draws one frame with RenderFrame and reads it back, top row first.
bool RenderBookFrame(const BookFrameRequest& request, std::vector<unsigned char>* rgb, int* width, int* height);

// Releases the book's textures and destroys the context. Safe to call twice.
void CloseBookScene();
