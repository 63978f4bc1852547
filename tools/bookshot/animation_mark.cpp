// animation_mark.cpp - the mark every GIF and MP4 bookshot writes carries
// (animation_writer.h); make-card reads it from this line.
#include "tools/bookshot/animation_writer.h"

const char kAnimationMark[] = "A Happy Birthday card, made by bookshot";
