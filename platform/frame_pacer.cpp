// frame_pacer.cpp - absolute frame deadlines for displays without vertical sync.
#include "platform/frame_pacer.h"

void FramePacer::SetRate(int framesPerSecond) {
    const int rate = framesPerSecond > 0 ? framesPerSecond : 60;
    period_ = 1000000000 / rate;
}

std::int64_t FramePacer::WakeTime(std::int64_t now) {
    if (!started_ || now > next_ + period_) {
        // A new series: this frame was drawn without waiting (it answers
        // whatever woke the card), the next one may start a period later.
        started_ = true;
        next_ = now + period_;
    } else {
        // In the series: one period after the previous deadline, whenever this
        // frame happened to be done. A frame a little late is not waited for.
        next_ += period_;
    }
    return next_ > now ? next_ : now;
}

std::int64_t FramePacer::HoldTime(std::int64_t now, std::int64_t slack) {
    // WakeTime's deadline is the next frame's; this frame's is a period before.
    const std::int64_t hold = WakeTime(now) - period_ - slack;
    return hold > now ? hold : now;
}
