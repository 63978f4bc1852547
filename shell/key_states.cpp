// key_states.cpp - the keys' raw flags and their per-pass states.
#include "shell/key_states.h"

bool keysDown[256] = {};
bool keysWentDown[256] = {};
KeyState keyStates[256] = {};

bool KeyDownThisPass(int key) { return keysDown[key] || keysWentDown[key]; }

bool KeyStatesSettled() {
    for (int key = 0; key < 256; ++key) {
        // A key tapped since the last pass is still to be pressed.
        if (keysWentDown[key] || keyStates[key] != (keysDown[key] ? KEY_HELD : KEY_UP)) return false;
    }
    return true;
}

void AdvanceKeyStates() {
    for (int key = 0; key < 256; ++key) {
        const bool down = KeyDownThisPass(key);
        const bool wentDown = keysWentDown[key];
        keysWentDown[key] = false;
        switch (keyStates[key]) {
        case KEY_UP:
            keyStates[key] = down ? KEY_PRESSED : KEY_UP;
            break;
        case KEY_PRESSED:
        case KEY_HELD:
            // A key that was down at the last pass and went down since has
            // been let go and pressed again in between: a new press.
            keyStates[key] = wentDown ? KEY_PRESSED : down ? KEY_HELD : KEY_RELEASED;
            break;
        case KEY_RELEASED:
        default:
            keyStates[key] = down ? KEY_PRESSED : KEY_UP;
            break;
        }
    }
}
