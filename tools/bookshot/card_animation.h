// card_animation.h - the whole card as an animation: a rest on each spread,
// every page turn forward to the last spread, then every turn backward to the
// opening, so that the loop closes without a jump; or, as a video, the turns
// forward only, and the last spread held for a while at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/bookshot/animation_writer.h"
#include "tools/bookshot/book_frame.h"

// A rest shows its spread for this long, as one frame.
const std::uint32_t kAnimationRestMs = 1500;
// A turn lasts a second and is shown at 30 frames a second: the frame at
// frame i of a turn shows the turn's clock at round(i * 1000 / 30) ms
// (0, 33, 67, 100, ...) and lasts until the next one; the turn's end (1000 ms)
// is the rest on the spread it leads to.
const int kAnimationTurnFrames = 30;
const std::uint32_t kAnimationTurnMs = 1000;

struct AnimationStep {
    BookFrameRequest request;
    std::uint32_t durationMs = 0;
};

// The frames of a book with pageCount pages: rests on spreads 0, 2, ..., last,
// ..., 2 with the turns between them, and the turn backward to spread 0 last
// (the loop goes on with the rest on spread 0). A book of one spread is one
// rest. tilt is the same in every frame.
std::vector<AnimationStep> PlanCardAnimation(int pageCount, bool tilt);

// A video holds its last spread this long: the rest, and time to read it.
const std::uint32_t kVideoEndMs = 3000;

// The frames of the video of a book with pageCount pages: rests on spreads
// 0, 2, ..., last with the turns forward between them, the last rest lasting
// kVideoEndMs. A book of one spread is that rest alone.
std::vector<AnimationStep> PlanCardVideo(int pageCount, bool tilt);

// Reports the work done: phase is "choosing colours" while the GIF writer's
// palette pass draws the frames, "writing frames" while they are written;
// done of total steps.
using AnimationProgress = std::function<void(const char* phase, std::size_t done, std::size_t total)>;

// Draws every step of the plan in the open scene (OpenBookScene) and writes
// the animation to path. Consecutive steps that draw the same picture become
// one frame with the sum of their durations. False with a message in *error;
// no file is left behind then.
bool WriteCardAnimation(const char* path, AnimationFormat format, const std::vector<AnimationStep>& plan,
                        const AnimationProgress& progress, std::string* error);
