// book_frame.cpp - frames of the real book drawn offscreen.
#include "tools/bookshot/book_frame.h"


#include <cstdio>
#include <cstring>

#include "platform/offscreen_gl.h"
#include "platform/platform_double.h"
#include "shell/input.h"
#include "shell/ms_timer.h"
#include "shell/window.h"

namespace {

OffscreenContext* scene = nullptr;

// The scripted performance counter: 10,000 ticks a millisecond.
const std::int64_t kTicksPerSecond = 10000000;
const std::int64_t kTicksPerMs = kTicksPerSecond / 1000;

// The text of a recorded message box line: MessageBoxA "text" "caption" 0x..
std::string MessageText(const std::string& line) {
    const size_t open = line.find('"');
    const size_t close = line.find("\" \"", open + 1);
    if (open == std::string::npos || close == std::string::npos) return line;
    return line.substr(open + 1, close - open - 1);
}

}  // namespace

bool OpenBookScene(bool wantFullscreen, int width, int height, std::string* error) {
    CloseBookScene();
    platform::fake::Reset();
    scene = OffscreenCreate(640, 480);
    if (scene == nullptr || !OffscreenMakeCurrent(scene)) {
        *error = "cannot make an offscreen OpenGL context";
        CloseBookScene();
        return false;
    }
    fullscreen = wantFullscreen;
    if (!InitScene()) {
        // The failing load step has shown its message box; the double kept it.
        std::string messages;
        for (const std::string& line : platform::fake::CallsOf("MessageBoxA")) {
            messages += (messages.empty() ? "" : "; ") + MessageText(line);
        }
        *error = "the book cannot be loaded: " + (messages.empty() ? std::string("no reason given") : messages);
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
    if (request.turn == TURN_FORWARD && p < 2) {
        *error = "a forward turn leads to page 2 or later";
        return false;
    }
    if (request.turn == TURN_BACKWARD && p + 3 > pageCount) {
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
    platform::fake::SetFrequency(kTicksPerSecond);
    platform::fake::SetCounter(0);
    turnClock.Start();
    lastTurnState = turnState;
    turnStartPending = false;
    platform::fake::SetCounter(static_cast<std::int64_t>(request.ms) * kTicksPerMs);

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
