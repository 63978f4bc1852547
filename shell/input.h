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
// A key went down since the last idle pass (set with keysDown, cleared by
// AdvanceKeyStates). A key tapped between two passes is up again by the time
// the next pass looks, yet it counts as down for that pass: no tap is lost.
extern bool keysWentDown[256];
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

// Whether a key counts as down for the coming idle pass: down now, or went
// down since the last pass.
bool KeyDownThisPass(int key);

// Advances every key state one idle pass from what counts as down (above),
// and starts the next pass's record of keys going down. A key that was
// pressed or held at the last pass and went down again since (let go and
// pressed again between two passes) is pressed anew.
void AdvanceKeyStates();

platform::LRESULT MainWindowProc(platform::HWND hWnd, platform::UINT uMsg, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
