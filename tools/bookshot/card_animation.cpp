// card_animation.cpp - the whole card drawn frame by frame into an animation.
#include "tools/bookshot/card_animation.h"

#include <utility>

namespace {

// Draws every step in order and hands the frames on, identical neighbours
// merged: each frame goes out once the next different one (or the end) shows
// how long it stays.
bool DrawFrames(const std::vector<AnimationStep>& plan,
                const std::function<bool(const std::vector<unsigned char>&, std::uint32_t)>& emit,
                const std::function<void(std::size_t)>& stepDone, std::string* error) {
    // The pending picture is the last distinct one, held back until its full time is known.
    // Pictures A, A, B lasting 1500, 33 and 33 ms go out as A for 1533 and B for 33.
    std::vector<unsigned char> pending, frame;
    std::uint32_t pendingMs = 0;
    int width = 0, height = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        int w = 0, h = 0;
        if (!RenderBookFrame(plan[i].request, &frame, &w, &h)) {
            *error = "frame " + std::to_string(i + 1) + " could not be drawn";
            return false;
        }
        // The first step sets the size that the others must match, as a writer is opened for one
        // size only.
        if (i == 0) {
            width = w;
            height = h;
        } else if (w != width || h != height) {
            *error = "frame " + std::to_string(i + 1) + " has another size";
            return false;
        }
        if (i > 0 && frame == pending) {
            pendingMs += plan[i].durationMs;
        } else {
            // A false from emit stops the drawing; the message is then emit's to set.
            if (i > 0 && !emit(pending, pendingMs)) return false;
            // Swapping avoids copying a whole picture; the old buffer is overwritten by the next
            // drawing.
            pending.swap(frame);
            pendingMs = plan[i].durationMs;
        }
        // Merged steps count too, so the progress reaches the total even when fewer frames are
        // written.
        stepDone(i + 1);
    }
    // The last picture has no successor to push it out, so it is sent here.
    return plan.empty() || emit(pending, pendingMs);
}

}  // namespace

bool WriteCardAnimation(const char* path, AnimationFormat format, const std::vector<AnimationStep>& plan,
                        const AnimationProgress& progress, std::string* error) {
    if (plan.empty()) {
        *error = "the animation has no frames";
        return false;
    }
    // The whole plan is checked before the writer creates the file, so an impossible step late in
    // the plan costs no drawing.
    for (const AnimationStep& step : plan) {
        if (!CheckBookFrame(step.request, error)) return false;
    }
    // The first frame gives the size; it is drawn again in its turn.
    std::vector<unsigned char> probe;
    int width = 0, height = 0;
    if (!RenderBookFrame(plan[0].request, &probe, &width, &height)) {
        *error = "the first frame could not be drawn";
        return false;
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<unsigned char>().swap(probe);

    // Holds the file from here on; returning early destroys the writer, which removes an
    // unfinished file.
    std::unique_ptr<AnimationWriter> writer = OpenAnimationWriter(format, path, width, height, plan.size(), error);
    if (writer == nullptr) return false;

    auto report = [&](const char* phase) {
        // Progress is held by reference, which is enough because the reporters are used only
        // within this call. An empty function means no reports.
        return [&progress, phase, total = plan.size()](std::size_t done) {
            if (progress) progress(phase, done, total);
        };
    };
    // This pass draws the whole plan once more, with the same merging as the writing pass, so the
    // samples come in the order of the frames.
    if (writer->WantsPalettePass()) {
        const bool sampled = DrawFrames(
            plan,
            [&writer](const std::vector<unsigned char>& rgb, std::uint32_t) {
                writer->AddPaletteSample(rgb.data());
                return true;
            },
            report("choosing colours"), error);
        if (!sampled) return false;
    }
    const bool written = DrawFrames(
        plan,
        [&writer, error](const std::vector<unsigned char>& rgb, std::uint32_t durationMs) {
            return writer->AddFrame(rgb.data(), durationMs, error);
        },
        report("writing frames"), error);
    return written && writer->Finish(error);
}
