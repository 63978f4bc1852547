// main_loop.cpp - the main loop and the window procedure.
#include <cstdlib>

#include "book/book.h"
#include "book/scene.h"
#include "shell/card_main.h"
#include "shell/main_loop.h"
#include "shell/window.h"

using namespace platform;

bool active = true;
bool repaintPending = false;

namespace {

const char* const kTitle = "Happy Birthday!";

// Closes everything and opens it again with the other fullscreen setting. The
// window whose message is being handled is gone after the closing; nothing of
// it is touched afterwards.
void SwitchFullscreen() {
    CloseDisplayWindow();
    fullscreen = !fullscreen;
    if (!OpenDisplayWindow(kTitle, 640, 480, 16, fullscreen)) {
        // The card never runs on without a window. The opening has shown why;
        // status 1 tells a launcher that the card is gone for a failure.
        std::exit(1);
    }
}

}  // namespace

bool IdlePassWouldRepeat() {
    // Escape down ends the loop in the next pass; a key whose state is about
    // to advance may fire a command.
    if (KeyDownThisPass(VK_ESCAPE) || !KeyStatesSettled()) return false;
    // Minimised, a pass draws nothing, so with the keys settled it does nothing.
    if (!active) return true;
    // The window shows less than the last frame (resized, uncovered, made
    // anew) or the view has changed; or the book has a turn to draw or its
    // clock to reset.
    return !repaintPending && BookAtRest();
}

LRESULT MainWindowProc(HWND window, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_SIZE:
        // Every kind of size change, minimising (0 x 0) included.
        ResizeViewport(LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
        repaintPending = true;
        return 0;
    case WM_ACTIVATE:
        // Only minimisation stops the drawing; losing the focus does not.
        if (!active && HIWORD(wParam) == 0) repaintPending = true;  // restored
        active = HIWORD(wParam) == 0;
        return 0;
    case WM_PAINT:
        // Drawn by the next idle pass; the default processing marks the
        // window as drawn, so that the platform stops asking.
        repaintPending = true;
        break;
    case WM_CLOSE:
        // The window stays until the main loop has ended.
        PostQuitMessage(0);
        return 0;
    case WM_KEYDOWN:
        if (wParam < 256) {
            // The platform's auto-repeat sends more key-downs while a key is
            // held; only the first one is the key going down.
            if (!keysDown[wParam]) keysWentDown[wParam] = true;
            keysDown[wParam] = true;
        }
        return 0;
    case WM_KEYUP:
        if (wParam < 256) keysDown[wParam] = false;
        return 0;
    case WM_SYSKEYUP:
        // Never passed on, whatever the key: Enter released with Alt held
        // switches between window and fullscreen.
        if (wParam == VK_RETURN) SwitchFullscreen();
        return 0;
    case WM_SYSCOMMAND:
        // The screen saver and monitor power saving are refused while the card runs.
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
        break;
    case WM_LBUTTONUP: {
        const int x = LOWORD(static_cast<std::uintptr_t>(lParam));
        if (2 * x < windowWidth) {
            TurnBackward();
        } else {
            TurnForward();
        }
        return 0;
    }
    case WM_RBUTTONUP:
        tilted = !tilted;
        repaintPending = true;
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, uMsg, wParam, lParam);
}

int CardMain() {
    fullscreen = false;
    if (!OpenDisplayWindow(kTitle, 640, 480, 16, false)) return 1;

    MSG message;
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;  // the whole queue before the next frame
        }

        // The queue is empty. When the pass would only present the frame the
        // window already shows, the card sleeps until the next message
        // instead: a still picture costs nothing.
        if (IdlePassWouldRepeat()) {
            WaitMessage();
            continue;
        }

        // One idle pass.
        if (active) {
            repaintPending = false;  // this frame draws the whole window
            if (!RenderFrame()) break;
        }
        // The raw flags, not the key state (an Escape tapped since the last
        // pass counts too): the frame just drawn is never shown.
        if (KeyDownThisPass(VK_ESCAPE)) break;
        SwapBuffers(hDC);  // paces a running turn; its result does not matter
        AdvanceKeyStates();
        if (keyStates[VK_RIGHT] == KEY_PRESSED) TurnForward();
        if (keyStates[VK_LEFT] == KEY_PRESSED) TurnBackward();
        if (keyStates[VK_SPACE] == KEY_PRESSED) turnState = TURN_NONE;
    }

    CloseDisplayWindow();
    return 0;
}
