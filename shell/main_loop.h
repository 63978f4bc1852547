// main_loop.h - the card's main loop (CardMain, card_main.h) and its window
// procedure, and what they share: whether the window is shown, whether it
// needs drawing, whether the next idle pass would repeat the last frame. The
// keys' states are key_states.h.
#pragma once

#include "platform/platform.h"
#include "shell/key_states.h"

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

// The card window's procedure: sizes, activation, painting, the close
// request, keys, clicks and the fullscreen switch.
platform::LRESULT MainWindowProc(platform::HWND hWnd, platform::UINT uMsg, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
