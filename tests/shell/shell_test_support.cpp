// shell_test_support.cpp - a small book in memory, start values, the frame marker.
#include "tests/shell/shell_test_support.h"

#include <cstring>

#include "book/book.h"
#include "book/ms_timer.h"
#include "book/scene.h"
#include "platform/gl.h"
#include "platform/offscreen_gl.h"
#include "platform/platform_double.h"
#include "shell/main_loop.h"
#include "shell/window.h"
#include "tests/png_in_memory.h"

namespace {

// Pixels are packed three bytes each with no row padding, so a 32 x 48 page takes 4608 bytes
// before encoding. A failed encoding marks the test as failed but still returns the empty file.
std::vector<unsigned char> SolidPng(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    std::vector<unsigned char> file = EncodePngRgb(width, height, pixels);
    EXPECT_FALSE(file.empty());
    return file;
}

// Set by the call hook of MarkFramesAtSwap when the context is released, cleared by ResetCard,
// read through LastFrameDrawn.
bool frameDrawn = false;

}  // namespace

SmallBook::SmallBook() {
    struct Picture {
        int id, width, height;
        unsigned char r, g, b;
    };
    const Picture pictures[] = {
        {112, kBorderWidth, kBorderHeight, 40, 90, 40},
        {113, 32, 48, 200, 30, 30},
        {114, 32, 48, 30, 200, 30},
        {115, 32, 48, 30, 30, 200},
        {110, 32, 48, 200, 200, 30},
        {111, 32, 48, 30, 200, 200},
    };
    for (const Picture& p : pictures) {
        files_.push_back(SolidPng(p.width, p.height, p.r, p.g, p.b));
    }
    // The entries point into the bytes that files_ owns, so they are made once all files are in
    // place, and files_ must stay unchanged while the table is in use.
    for (size_t i = 0; i < files_.size(); ++i) {
        table_.push_back(EmbeddedResource{static_cast<std::uint16_t>(pictures[i].id), "PNG", files_[i].data(),
                                          files_[i].size()});
    }
    // Installed after the last push_back, because growing the vector can move the entries.
    SetResourceTable(table_.data(), table_.size());
}

// Runs before the members are destroyed, so the table is withdrawn while its bytes still exist. It
// does not bring back the table of another SmallBook that is still alive.
SmallBook::~SmallBook() { SetResourceTable(nullptr, 0); }

void SmallBook::WithoutBorder() { Without(112); }

// Drops only the table entry; the encoded bytes stay in files_. An id that is not in the table
// changes nothing.
void SmallBook::Without(int id) {
    for (auto it = table_.begin(); it != table_.end(); ++it) {
        if (it->id == id) {
            table_.erase(it);
            break;
        }
    }
    // Installed again because the count has changed, from 6 to 5 after the first removal.
    SetResourceTable(table_.data(), table_.size());
}

// The handles are only overwritten here, so a test with an open window calls CloseDisplayWindow
// first, as WindowTest does in TearDown.
void ResetCard() {
    platform::fake::Reset();
    fullscreen = false;
    windowWidth = windowHeight = 0;
    hInstance = nullptr;
    hWnd = nullptr;
    hDC = nullptr;
    hRC = nullptr;
    std::memset(keysDown, 0, sizeof keysDown);
    std::memset(keysWentDown, 0, sizeof keysWentDown);
    for (KeyState& state : keyStates) state = KEY_UP;
    active = true;
    repaintPending = false;
    tilted = false;
    currentPage = 0;
    turnState = TURN_NONE;
    lastTurnState = TURN_NONE;
    turnStartPending = false;
    // The size before any border is loaded; ResizeViewport takes its far plane from the width, 6 x
    // 1024 = 6144.
    bgWidth = 1024;
    bgHeight = 768;
    turnClock.Start();
    frameDrawn = false;
}

void MarkFramesAtSwap(std::function<void(int swap)> then) {
    platform::fake::OnSwapBuffers([then](int swap) {
        // The card's clear colour is saved and put back, since marking needs its own and the
        // passes and tests rely on the one set at opening.
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        if (then) then(swap);
    });
    platform::fake::OnCall([](const std::string& line) {
        // The line for the release arrives while the context is still current, the last moment at
        // which the back buffer can be read. With no current context there is nothing to read and
        // the flag keeps its value.
        if (line != "wglMakeCurrent null" || OffscreenCurrent() == nullptr) return;
        int width = 0, height = 0;
        std::vector<unsigned char> rgb = OffscreenReadRgb(&width, &height);
        // One pixel is enough: at 640 x 480 the centre starts at byte (240 x 640 + 320) x 3 =
        // 461760.
        const size_t centre = (static_cast<size_t>(height / 2) * width + width / 2) * 3;
        ASSERT_LT(centre + 2, rgb.size());
        // Exact magenta means that nothing covered the centre since the last swap; the small book
        // has no picture of that colour.
        frameDrawn = !(rgb[centre] == 255 && rgb[centre + 1] == 0 && rgb[centre + 2] == 255);
    });
}

bool LastFrameDrawn() { return frameDrawn; }

std::string CallsText() {
    std::string text;
    for (const std::string& line : platform::fake::Calls()) text += "  " + line + "\n";
    return text;
}

// Matches by prefix and keeps everything after the first match, whatever it starts with.
// "ChangeDisplaySettingsA null" thus passes over the earlier mode change and starts at the
// restoring call. Without a match the result is empty.
std::vector<std::string> CallsFrom(const std::string& from) {
    const std::vector<std::string>& calls = platform::fake::Calls();
    std::vector<std::string> rest;
    bool found = false;
    for (const std::string& line : calls) {
        if (!found && line.compare(0, from.size(), from) == 0) found = true;
        if (found) rest.push_back(line);
    }
    return rest;
}
