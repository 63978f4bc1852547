// key_states.h - the keys as the main loop sees them: the raw flags the
// window procedure writes, and a state per key advanced once per idle pass.
#pragma once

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
// Whether a key counts as down for the coming idle pass: down now, or went
// down since the last pass.
bool KeyDownThisPass(int key);

// Advances every key state one idle pass from what counts as down (above),
// and starts the next pass's record of keys going down. A key that was
// pressed or held at the last pass and went down again since (let go and
// pressed again between two passes) is pressed anew.
void AdvanceKeyStates();

// Whether advancing the key states would change none of them: every key is up
// and known to be, or down and already held. No keyboard command can fire then.
bool KeyStatesSettled();
