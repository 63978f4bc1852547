// card_plan.cpp - the frames of the card's animation and of its video: which
// moment of the book each shows and for how long (card_animation.h).
#include "tools/bookshot/card_animation.h"

namespace {

// Builds the list of steps that the GIF, WebP and video are drawn from. Each step asks for one
// picture and says how long it stays. Both planners begin with a rest on page 0, then alternate a
// turn with a rest on the spread it leads to; the animation also comes back, the video does not.
void AddRest(int page, bool tilt, std::vector<AnimationStep>* plan) {
    AnimationStep step;
    step.request.page = page;
    step.request.turn = TURN_NONE;
    step.request.tilt = tilt;
    step.durationMs = kAnimationRestMs;
    plan->push_back(step);
}

void AddTurn(int page, TurnState turn, bool tilt, std::vector<AnimationStep>* plan) {
    // Rounded start time of a frame within the turn. Durations are differences of neighbouring
    // starts, so rounding errors cancel and a turn lasts exactly kAnimationTurnMs.
    auto clockAt = [](int frame) {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(frame) * kAnimationTurnMs +
                                           kAnimationTurnFrames / 2) /
                                          kAnimationTurnFrames);
    };
    for (int i = 0; i < kAnimationTurnFrames; ++i) {
        AnimationStep step;
        step.request.page = page;
        step.request.turn = turn;
        step.request.ms = clockAt(i);
        step.request.tilt = tilt;
        step.durationMs = clockAt(i + 1) - clockAt(i);
        plan->push_back(step);
    }
}

}  // namespace

std::vector<AnimationStep> PlanCardAnimation(int pageCount, bool tilt) {
    std::vector<AnimationStep> plan;
    // Left page of the last spread: 7 or 8 pages both give 6.
    const int last = pageCount > 0 ? (pageCount - 1) / 2 * 2 : 0;
    AddRest(0, tilt, &plan);
    for (int page = 2; page <= last; page += 2) {
        AddTurn(page, TURN_FORWARD, tilt, &plan);
        AddRest(page, tilt, &plan);
    }
    for (int page = last - 2; page >= 0; page -= 2) {
        AddTurn(page, TURN_BACKWARD, tilt, &plan);
        // No rest on page 0 here, since the loop restarts with one.
        if (page > 0) AddRest(page, tilt, &plan);
    }
    return plan;
}

std::vector<AnimationStep> PlanCardVideo(int pageCount, bool tilt) {
    std::vector<AnimationStep> plan;
    const int last = pageCount > 0 ? (pageCount - 1) / 2 * 2 : 0;
    AddRest(0, tilt, &plan);
    for (int page = 2; page <= last; page += 2) {
        AddTurn(page, TURN_FORWARD, tilt, &plan);
        AddRest(page, tilt, &plan);
    }
    plan.back().durationMs = kVideoEndMs;
    return plan;
}
