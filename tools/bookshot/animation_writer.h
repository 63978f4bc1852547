// animation_writer.h - animated GIF (giflib), animated WebP (libwebp's
// WebPAnimEncoder) and MP4 video (video_writer.h) from frames of RGB, 3 bytes
// a pixel, rows top first.
//
// A writer takes the frames in order, each with the time it stays on screen,
// and loops the animation forever. Frames are given whole; the writers store
// only what changed from the previous frame. Consecutive identical frames
// should be merged by the caller (one frame, the sum of the durations).
//
// GIF holds 256 colours: its writer chooses one palette for the whole
// animation first, from every frame (the palette pass, see WantsPalettePass),
// so that what does not move keeps its exact colour from frame to frame and
// only the moving part of a frame is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class AnimationFormat { kGif, kWebp, kMp4 };

// Text that the GIF (a comment) and the MP4 (its encoder tag) carry, by which
// a card made before is told from another file.
extern const char kAnimationMark[];

// The format a file name asks for by its extension (.gif, .webp, .mp4, any case).
// False for any other name.
bool AnimationFormatOfPath(const std::string& path, AnimationFormat* format);

class AnimationWriter {
public:
    virtual ~AnimationWriter() = default;  // an unfinished file is removed

    // Whether every frame must be shown to AddPaletteSample before the first
    // AddFrame (the same frames, in the same order).
    virtual bool WantsPalettePass() const { return false; }
    virtual void AddPaletteSample(const unsigned char* /*rgb*/) {}

    // The next frame, shown for durationMs milliseconds.
    virtual bool AddFrame(const unsigned char* rgb, std::uint32_t durationMs, std::string* error) = 0;

    // Completes the file. False with a message (and no file left behind).
    virtual bool Finish(std::string* error) = 0;
};

// Creates the file at once, so that an unwritable path fails before any work.
// frameCount is the number of frames the palette pass will show (it spreads
// the colour samples over them). Null with a message in *error.
std::unique_ptr<AnimationWriter> OpenAnimationWriter(AnimationFormat format, const char* path, int width, int height,
                                                     std::size_t frameCount, std::string* error);
