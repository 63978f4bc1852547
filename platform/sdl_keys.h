// sdl_keys.h - the SDL backend's table from SDL's keys to the layer's
// virtual-key codes. Only the SDL backend includes SDL; this header keeps it
// to an opaque scancode number so that its users need not.
#pragma once

#include "platform/platform.h"

namespace platform {

struct KeyCode {
    WORD vk;        // virtual-key code, 1..255
    BYTE scan;      // the key's scan code as a PC keyboard reports it (set 1)
    bool extended;  // an extended key (the arrows, the right-hand Ctrl and Alt...)
};

// The virtual-key code of an SDL scancode (SDL_Scancode as an int). False for
// keys the layer does not deliver.
bool SdlScancodeToKey(int scancode, KeyCode* key);

}  // namespace platform
