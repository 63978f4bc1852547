// input.h - the main loop, the window procedure and the per-frame key states.
#pragma once

#include "platform/platform.h"

enum KeyState : int {
    KEY_UP = 0,        // not down
    KEY_PRESSED = 1,   // went down since the previous idle pass
    KEY_HELD = 2,      // down for more than one pass
    KEY_RELEASED = 3,  // went up since the previous idle pass
};

extern bool keysDown[256];       // raw flags, written only by MainWindowProc
extern KeyState keyStates[256];  // advanced once per idle pass
extern bool active;              // the window is not minimised
// The window shows less than the last frame presented (resized, uncovered,
// made anew) or the view changed (tilted): the next pass must draw. Set by
// MainWindowProc, cleared by the pass that renders.
extern bool repaintPending;

// Whether the next idle pass would present again, unchanged, the frame the
// window already shows and change nothing else: no turn running or just
// ended, no key whose state would advance (so no command, no Escape), no
// repaint pending. Minimised, only the keys count: nothing is drawn. The main
// loop waits for a message instead of making such a pass.
bool IdlePassWouldRepeat();

// Advances every key state one idle pass from keysDown.
void AdvanceKeyStates();

platform::LRESULT MainWindowProc(platform::HWND hWnd, platform::UINT uMsg, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
