// sdl_keys.h - the SDL backend's table from SDL's keys to the layer's
// virtual-key codes. Only the SDL backend includes SDL; this header keeps it
// to an opaque scancode number so that its users need not.
#pragma once

#include "platform/key_message.h"

namespace platform {

// The virtual-key code of an SDL scancode (SDL_Scancode as an int). False for
// keys the layer does not deliver.
bool SdlScancodeToKey(int scancode, KeyCode* key);

// The key message of an SDL key going down (or repeating) or up, packed by
// KeyMessage (key_message.h). With NumLock off the keypad's digits and point
// are the keys printed under them (4 VK_LEFT, 6 VK_RIGHT, 8 VK_UP, 2 VK_DOWN,
// 7 VK_HOME, 1 VK_END, 9 VK_PRIOR, 3 VK_NEXT, 0 VK_INSERT, the point
// VK_DELETE, 5 VK_CLEAR), not extended, which is how they differ from the
// separate arrow keys. False for keys the layer does not deliver.
bool SdlKeyToMessage(int scancode, bool down, bool repeat, bool altHeld, bool numLock, UINT* message,
                     WPARAM* wParam, LPARAM* lParam);

}  // namespace platform
