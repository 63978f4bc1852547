// resample.h - scales an RGB picture to a new size with a sound filter, for the
// card maker (the card itself never resamples its pictures).
//
// Layout, in and out: width x height pixels, 3 bytes each (red, green, blue),
// rows with no gap; the row order (top or bottom first) is kept.
//
// Filter, chosen for each axis on its own:
//   - shrinking: every new pixel is the average of the source area it covers,
//     partly covered source pixels counted by the part covered (area average,
//     a box filter). Fine detail blends into its surroundings instead of
//     flickering in and out as picking single pixels would.
//   - enlarging (or the same size): linear interpolation between the centres
//     of the source pixels, the edge pixels held beyond the outermost centres.
//     The same size gives the source back unchanged.
#pragma once

// Writes newWidth x newHeight x 3 bytes to out. False, out untouched, when a
// size is not positive, the picture would pass 2^28 pixels, or memory runs out.
bool ResampleRgb(const unsigned char* in, int width, int height, unsigned char* out, int newWidth, int newHeight);
