// video_writer.h - the card as an MP4 video: H.264 (OpenH264, constrained
// baseline, level 3.1 at most, 4:2:0) at a constant 30 frames a second in an
// MP4 file whose index comes before the data (mp4_file.h). No sound.
//
// The writer takes frames as the animation writers do (AnimationWriter): each
// picture with the time it stays on screen; it shows it for the frames of the
// video that fall in that time (the running total rounded to whole frames,
// so a thirtieth of a second rounded to milliseconds is one frame).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/bookshot/animation_writer.h"

const int kVideoFramesPerSecond = 30;

// Whether this bookshot was built with an H.264 encoder (libopenh264).
bool VideoSupported();

// Creates the file at once. Null with a message: no encoder in this build, an
// odd width or height (4:2:0 halves both), a picture over level 3.1's
// 3600 macroblocks (1280 x 720), a file that cannot be made.
std::unique_ptr<AnimationWriter> OpenVideoWriter(const char* path, int width, int height, std::string* error);
