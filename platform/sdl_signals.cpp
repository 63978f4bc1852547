// sdl_signals.cpp - the SDL backend's end-of-program plumbing: the termination
// signals that ask the card to end, and the processes the card forks (SDL
// shows a message box from a copy of the card), which end with it.
//
// Nothing here runs before main: the program starts it with the backend
// (StartEndingPlumbing, from the first RegisterClassA), so a test or a tool
// that links the backend and never opens a window keeps the signals as it
// found them.
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/sdl_backend.h"

namespace platform {
namespace sdl {

namespace {

// A termination signal (SIGTERM, SIGINT, SIGHUP) came: the desktop, a
// terminal or a session going away asks the card to end. The main loop hears
// of it as a close request to the window; a message box waiting for its
// answer (SDL shows it from a child process and waits) ends the card at once.
// The handler may run on any of the card's threads (the pictures' decoder
// too), so both flags are lock-free atomics: safe in a handler and seen by
// every thread.
std::atomic<bool> endRequested{false};
std::atomic<bool> inMessageBox{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal flags are lock-free");
bool started = false;
pid_t pidBeforeFork = 0;

extern "C" void OnEndSignal(int) {
    endRequested.store(true);
    // Nothing is left to close that the X server does not take with the
    // connection; the box's process goes with the card (below).
    if (inMessageBox.load()) _exit(0);
}

extern "C" void RememberPidBeforeFork() { pidBeforeFork = getpid(); }

// A process forked by the card (the message box's) ends with it.
extern "C" void EndWithTheCard() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != pidBeforeFork) _exit(0);  // the card ended before the line above
}

}  // namespace

void StartEndingPlumbing() {
    if (started) return;
    started = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int ending : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal the card was started with ignored (nohup ignores SIGHUP)
        // stays ignored: whoever started it so wants it to outlive that.
        struct sigaction inherited;
        if (sigaction(ending, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(ending, &action, nullptr);
    }
    pthread_atfork(RememberPidBeforeFork, nullptr, EndWithTheCard);
}

bool EndRequested() { return endRequested.load(); }

void EnterMessageBox() { inMessageBox.store(true); }

void LeaveMessageBox() { inMessageBox.store(false); }

}  // namespace sdl
}  // namespace platform
