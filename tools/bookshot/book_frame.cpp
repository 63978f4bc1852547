// book_frame.cpp - frames of the real book drawn offscreen.
#include "tools/bookshot/book_frame.h"

#include <cstring>

#include "book/ms_timer.h"
#include "book/scene.h"
#include "platform/offscreen_gl.h"
#include "platform/offscreen_host.h"

namespace {

OffscreenContext* scene = nullptr;

// The offscreen counter stands still until set: 10,000 ticks a millisecond.
const std::int64_t kTicksPerMs = platform::offscreen::kTicksPerSecond / 1000;

// What the book's loading steps reported while the scene opened.
std::string loadErrors;

void KeepLoadError(const char* text) { loadErrors += (loadErrors.empty() ? "" : "; ") + std::string(text); }

}  // namespace

bool OpenBookScene(bool wantFullscreen, int width, int height, std::string* error) {
    CloseBookScene();
    scene = OffscreenCreate(640, 480);
    if (scene == nullptr || !OffscreenMakeCurrent(scene)) {
        *error = "cannot make an offscreen OpenGL context";
        CloseBookScene();
        return false;
    }
    loadErrors.clear();
    loadErrorReporter = KeepLoadError;
    if (!InitScene(wantFullscreen)) {
        *error = "the book cannot be loaded: " + (loadErrors.empty() ? std::string("no reason given") : loadErrors);
        CloseBookScene();
        return false;
    }
    // InitScene leaves the viewport at the scene size; a resized window gets
    // its own size and projection, as the card's size notification gives them.
    const bool resized = width > 0 && height > 0;
    const int w = resized ? width : bgWidth;
    const int h = resized ? height : bgHeight;
    if (!OffscreenResize(scene, w, h)) {
        *error = "cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " offscreen buffer";
        CloseBookScene();
        return false;
    }
    if (resized) ResizeViewport(w, h);
    return true;
}

bool CheckBookFrame(const BookFrameRequest& request, std::string* error) {
    const int p = request.page;
    if (p < 0 || p % 2 != 0) {
        *error = "--page must be an even page number (the left page of a spread), not " + std::to_string(p);
        return false;
    }
    if (p >= pageCount) {
        *error = "the book has " + std::to_string(pageCount) + " pages: no spread starts at page " + std::to_string(p);
        return false;
    }
    if (request.turn == TURN_FORWARD && !ForwardTurnPossible(p)) {
        *error = "a forward turn leads to page 2 or later";
        return false;
    }
    if (request.turn == TURN_BACKWARD && !BackwardTurnPossible(p)) {
        *error = "a backward turn to page " + std::to_string(p) + " needs pages " + std::to_string(p + 1) + " and " +
                 std::to_string(p + 2) + " on its leaf";
        return false;
    }
    return true;
}

bool RenderBookFrame(const BookFrameRequest& request, std::vector<unsigned char>* rgb, int* width, int* height) {
    if (scene == nullptr) return false;
    currentPage = request.page;
    turnState = request.turn;
    tilted = request.tilt;
    // The clock starts at counter 0 and reads request.ms in the frame; the frame
    // must not take the turn for a new one (which would restart the clock).
    platform::offscreen::SetCounter(0);
    turnClock.Start();
    lastTurnState = turnState;
    turnStartPending = false;
    platform::offscreen::SetCounter(static_cast<std::int64_t>(request.ms) * kTicksPerMs);

    RenderFrame();

    int w = 0, h = 0;
    std::vector<unsigned char> bottomUp = OffscreenReadRgb(&w, &h);
    if (w <= 0 || h <= 0) return false;
    const size_t row = static_cast<size_t>(w) * 3;
    rgb->resize(row * h);
    for (int y = 0; y < h; ++y) std::memcpy(&(*rgb)[row * y], &bottomUp[row * (h - 1 - y)], row);
    *width = w;
    *height = h;
    return true;
}

void CloseBookScene() {
    if (scene == nullptr) return;
    if (OffscreenCurrent() != scene) OffscreenMakeCurrent(scene);
    pages.Clear(true);
    border.Release();
    OffscreenDestroy(scene);
    scene = nullptr;
}
