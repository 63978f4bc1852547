// sdl_exit_test.cpp - the SDL backend at program exit. Objects built before
// the backend's own state (the card's border is one) call into the layer from
// their destructors, after every function-local static has been destroyed: the
// layer must still work then. With AddressSanitizer a destroyed state shows as
// a use after free; without it, as a wrong answer or a crash.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

struct CallsAtExit {
    // Constructed before main, so destroyed after anything made during it.
    ~CallsAtExit() {
        // A refused registration records why in the layer's state (a text on
        // the heap, written over), and the queue answers.
        platform::WNDCLASSA incomplete = {};
        const bool refused = platform::RegisterClassA(&incomplete) == 0;
        platform::PostQuitMessage(7);
        platform::MSG message = {};
        const bool quit = platform::PeekMessageA(&message, nullptr, 0, 0, platform::PM_REMOVE) != 0 &&
                          message.message == platform::WM_QUIT && message.wParam == 7;
        if (!refused || !quit || platform::HasCurrentContext()) {
            std::fputs("the window-system layer no longer works at exit\n", stderr);
            std::_Exit(1);
        }
    }
} callsAtExit;

}  // namespace

int main() {
    // The backend's state is made here, after callsAtExit. An incomplete class
    // is refused before any display is looked for, so no display is needed.
    platform::WNDCLASSA incomplete = {};
    if (platform::RegisterClassA(&incomplete) != 0) return 1;
    platform::PostQuitMessage(0);
    platform::MSG message = {};
    if (platform::PeekMessageA(&message, nullptr, 0, 0, platform::PM_REMOVE) == 0) return 1;
    return message.message == platform::WM_QUIT ? 0 : 1;
}
