// image_loader.h - turns an embedded picture or an image file into a plain RGB buffer.
//
// Output layout (RgbImage): the decoded picture's layout, image/pixel_store.h
//   (RGB, 8 bits each, rows of width x 3 bytes, the bottom row first).
// Ownership: the caller owns the record and its pixels and frees them with
//   FreeRgbImage (pixels first, then the record).
#pragma once

#include <cstdint>
#include <string>

struct RgbImage {
    std::int32_t width;
    std::int32_t height;
    unsigned char* pixels;
};

// Decodes a picture and fits it, aspect kept and centred on black, into a box
// of requestedWidth x requestedHeight (each -1, all bits set: the picture's own
// size). resourceId non-zero: the embedded resource with that identifier (low 16
// bits) and resourceType ("PNG"); 0: the file at path, its format from the text
// after the last '.'. Returns null on failure, after one line on the debug output.
//
// Formats: BMP, JPEG, PNG, TIFF (names compared without case; a path with no '.'
// is BMP; the integer resource types 1 and 2 are BMP). Decoding goes through the
// imaging kit (image/image_kit.h), which keeps each pixel's stored colour and
// drops any transparency.
//
// Debug output on failure (platform::OutputDebugStringA: on this system stderr,
// and only when HAPPY_BIRTHDAY_DEBUG=1 asks for it):
//   "Error: unsupported image extension"            format not accepted; nothing was opened
//   "Error opening resource file with CxImage\n"    resource missing or not decodable
//   "Error opening file with CxImage\n"             file missing, unreadable or not decodable
//   "Error: not enough memory for the image\n"      box over 2^26 pixels, an edge over
//                                                   2^31 - 1, or no memory for the buffer
// Pictures of zero width or height, or of more than 2^26 pixels, are not decodable.
RgbImage* LoadImageRgb(const char* path, std::uint32_t requestedWidth, std::uint32_t requestedHeight,
                       int resourceId, const char* resourceType);

// LoadImageRgb for a thread other than the program's own: the same result,
// but the debug line of a failure is appended to *debugText instead of being
// written, so that the caller can write it when the picture is used.
RgbImage* LoadImageRgbQuietly(const char* path, std::uint32_t requestedWidth, std::uint32_t requestedHeight,
                              int resourceId, const char* resourceType, std::string* debugText);

// Frees a record from LoadImageRgb: its pixel array first, then the record. Null is fine.
void FreeRgbImage(RgbImage* image);

// The largest rectangle of the source's proportions inside the box, and its
// offsets from the box's lower-left corner. All unsigned 32-bit.
void FitRect(std::uint32_t boxWidth, std::uint32_t boxHeight, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
             std::uint32_t* fittedWidth, std::uint32_t* fittedHeight, std::uint32_t* offsetX,
             std::uint32_t* offsetY);
