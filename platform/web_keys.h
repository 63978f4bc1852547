// web_keys.h - the web backend's table from a browser's keys to the layer's
// virtual-key codes. Plain C++ with no browser in it, so that the table can be
// checked anywhere.
#pragma once

#include "platform/key_message.h"

namespace platform {

// The key message for a browser key going down (or repeating) or up, packed
// by KeyMessage (key_message.h). `code` is the key's position
// (KeyboardEvent.code: "ArrowRight", "Numpad6", "KeyA"), `key` what it types
// with the present layout and locks (KeyboardEvent.key: for the keypad it
// tells NumLock apart: "6" with it on, "ArrowRight" with it off, when the
// keypad's keys are the navigation keys printed under them). False for keys
// the layer does not deliver.
bool WebKeyToMessage(const char* code, const char* key, bool down, bool repeat, bool altHeld, UINT* message,
                     WPARAM* wParam, LPARAM* lParam);

}  // namespace platform
