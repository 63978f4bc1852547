// decode_ahead.h - embedded pictures decoded on a worker thread ahead of their
// use, while the program does something slower on its own thread (the card:
// makes its window and OpenGL context). Each picture is then taken once, by
// that same thread; taking waits for that picture only, so the first one can
// be used while the worker still decodes the rest.
//
// A taken picture is exactly what LoadImageRgb would have returned for it at
// its own size, and a failure's debug line is written when the picture is
// taken, not when it was decoded: the program's output keeps its order.
//
// Only the thread that started the decoding calls these. The worker reads the
// embedded resources (which must stay as they are until DropDecodedAhead) and
// touches nothing else of the program. Each picture's memory belongs to the
// taker once taken (FreeRgbImage), to this module until then.
#pragma once

#include "image/image_loader.h"

// Starts decoding the resources of that type and those identifiers, in that
// order, at their own size. Pictures decoded ahead earlier and not taken are
// dropped first. Without a thread to be had, nothing is decoded ahead.
void StartDecodingAhead(const int* resourceIds, int count, const char* resourceType);

// The picture decoded ahead for that resource, waiting until it is decoded:
// true when it was among those asked for and not taken yet (then *image is the
// picture, or null after a failure whose debug line has just been written);
// false, and *image untouched, otherwise.
bool TakeDecodedAhead(int resourceId, const char* resourceType, RgbImage** image);

// Waits for the worker to finish; what it decoded stays to be taken. A program
// that forks (a message box shown from a copy of the process) calls it first:
// a copy made while the worker holds a lock (the allocator's) may never get it.
void FinishDecodingAhead();

// Waits for the worker to finish and frees every picture not taken. Nothing
// decoded ahead remains; harmless when nothing was started.
void DropDecodedAhead();
