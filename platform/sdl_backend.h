// sdl_backend.h - what the files of the SDL backend share (internal to
// platform/; nothing outside the backend includes it). The backend is one
// state object, reached through S(), and three files with a job each:
//   platform_sdl.cpp  its hooks of the front (front.h) and its two waits
//   sdl_events.cpp    SDL's and X's events translated into window messages
//   sdl_signals.cpp   the end of the program: termination signals and the
//                     processes the card forks
#pragma once

#include <SDL2/SDL.h>

#include <map>
#include <set>

#include "platform/frame_pacer.h"
#include "platform/front.h"
#include "platform/platform.h"

namespace platform {
namespace sdl {

struct State {
    bool videoUp = false;  // SDL's video subsystem is started (for good)

    bool modeKept = false;
    SDL_DisplayMode keptMode = {};

    // Swaps of the current context are not synchronised to the display (it
    // refused a swap interval of 1): SwapBuffers holds them to its refresh.
    bool paceByClock = false;
    FramePacer pacer;

    // The current context has not presented a frame yet (see SwapBuffers).
    bool firstSwapPending = false;

    // The X windows of every window made (ids are never reused while the
    // program runs), to tell X errors about them from others, and the
    // windows destroyed by someone else, not yet told to close.
    std::map<unsigned long, HWND> xWindows;
    std::set<HWND> lostWindows;
    // Buttons pressed in one of the card's windows, as X reported them: SDL
    // drops the release of a button it never saw pressed.
    std::set<unsigned int> buttonsPressedHere;
    bool endDelivered = false;  // the termination signal became a close request
};

// The backend's one state. Never destroyed: exit-time clean-ups of objects
// built before it (the border's, which asks whether a context is current)
// still reach it after every function-local static has gone.
State& S();
inline SDL_Window* SdlOf(const WindowEntry* w) { return static_cast<SDL_Window*>(w->native); }

// The operation under way fails for SDL's reason (front.h's Fail).
void FailSdl();

// --- sdl_events.cpp
// One SDL event becomes none, one or two messages at the end of the queue.
void Translate(const SDL_Event& event);
// On X11: X's own events SDL leaves out, and the errors about a window of the
// card that someone else destroyed, are watched from now on.
void WatchX();

// --- sdl_signals.cpp
// Called once the program starts the backend (its first window class): from
// then on SIGTERM, SIGINT and SIGHUP ask the card to end, except those the
// card was started with ignored (nohup), which stay ignored; and a process the
// card forks ends with it. Later calls do nothing.
void StartEndingPlumbing();
// A termination signal has come (read on any thread).
bool EndRequested();
// Around a message box that SDL shows from a forked process and waits for: a
// termination signal meanwhile ends the card at once, box and all.
void EnterMessageBox();
void LeaveMessageBox();

}  // namespace sdl
}  // namespace platform
