// message_queue.h - the posted-message queue every emulating backend keeps.
//
// Messages come out in the order they were posted; a quit request comes out
// after every other message, as WM_QUIT with the exit code in wParam. The queue
// holds copies; it owns nothing else.
#pragma once

#include <deque>

#include "platform/platform.h"

namespace platform {

class MessageQueue {
public:
    void Post(const MSG& message) { messages.push_back(message); }
    void PostQuit(int exitCode) {
        quitPosted = true;
        quitCode = exitCode;
    }
    // Whether a message other than the quit request waits.
    bool HasMessages() const { return !messages.empty(); }
    // Whether nothing at all waits, the quit request included.
    bool Empty() const { return messages.empty() && !quitPosted; }

    // The next message (removed with PM_REMOVE in removeFlags); false when none.
    bool Take(MSG* message, UINT removeFlags) {
        if (!messages.empty()) {
            *message = messages.front();
            if (removeFlags & PM_REMOVE) messages.pop_front();
            return true;
        }
        if (quitPosted) {
            *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0};
            if (removeFlags & PM_REMOVE) quitPosted = false;
            return true;
        }
        return false;
    }

private:
    std::deque<MSG> messages;
    bool quitPosted = false;
    int quitCode = 0;
};

}  // namespace platform
