// key_message.h - a key going down or up as the classic key message: the one
// packing every emulating backend's key table ends in.
#pragma once

#include "platform/platform.h"

namespace platform {

// A key as a PC keyboard reports it.
struct KeyCode {
    WORD vk;        // virtual-key code, 1..255
    BYTE scan;      // the key's scan code (set 1)
    bool extended;  // an extended key (the arrows, the right-hand Ctrl and Alt...)
};

// The key message for a key going down (or repeating) or up. Keys pressed
// while Alt is held, Alt itself and F10 are system keys (WM_SYSKEYDOWN /
// WM_SYSKEYUP). lParam: repeat count 1 (bits 0-15), scan code (16-23),
// extended key (24), Alt held (29), the key was down before (30), the key is
// going up (31). Any output pointer may be null.
void KeyMessage(const KeyCode& key, bool down, bool repeat, bool altHeld, UINT* message, WPARAM* wParam,
                LPARAM* lParam);

}  // namespace platform
