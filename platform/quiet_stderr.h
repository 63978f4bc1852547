// quiet_stderr.h - keeps what libraries print of their own accord off the
// user's terminal. Some print on stderr while they look for something the card
// can do without (the Wayland client's "XDG_RUNTIME_DIR is invalid or not set"
// while SDL looks for a display, a driver's warnings); a normal run of the
// card prints nothing. The card's own messages are never written inside one.
#pragma once

namespace platform {

// For as long as it lives, stderr (file descriptor 2) goes to /dev/null,
// unless HAPPY_BIRTHDAY_DEBUG asks to see everything (debug_output.h) or /dev/null cannot be opened; then nothing changes. Only the
// program's one thread makes one, around a library call.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;  // the real stderr while it is quieted
};

}  // namespace platform
