// gif_writer.h - the animated GIF writer (giflib) of animation_writer.h, on
// its own so that a program without libwebp (the maker page's) has it too.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "tools/bookshot/animation_writer.h"

// Creates the file at once. frameCount is the number of frames the palette
// pass will show. Null with a message: no size, over 65535 pixels a side, a
// file that cannot be made.
std::unique_ptr<AnimationWriter> OpenGifWriter(const char* path, int width, int height, std::size_t frameCount,
                                               std::string* error);
