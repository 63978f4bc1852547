// shell_test_support.h - what the shell's tests share: a small book of pictures
// made in memory and served as the program's embedded resources, the shell's
// and the book's globals put back to their start values, and a frame marker
// that tells whether a pass drew.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "resources/resources.h"

// Solid-colour 8-bit RGB PNGs for the border (112) and the five pages (113,
// 114, 115, 110, 111), installed in place of the built-in pictures: the book
// loads in milliseconds. The border is kBorderWidth x kBorderHeight.
class SmallBook {
public:
    static constexpr int kBorderWidth = 96;
    static constexpr int kBorderHeight = 64;
    SmallBook();   // installs the table
    ~SmallBook();  // the built-in table comes back
    // Leaves the border out, so that LoadBorder fails.
    void WithoutBorder();
    // Leaves the picture of that resource out.
    void Without(int id);

private:
    std::vector<std::vector<unsigned char>> files_;
    std::vector<EmbeddedResource> table_;
};

// The test double reset, and every global of the shell and of the book's turn
// state back to its value at program start.
void ResetCard();

// Frame marker: after every SwapBuffers the back buffer is filled with
// magenta, so a pass that renders covers it and a pass that does not leaves
// it. LastFrameDrawn() tells what the back buffer held when the window's
// context was released at closing. `then` runs after the marking, with the
// number of the swap (1, 2, ...).
void MarkFramesAtSwap(std::function<void(int swap)> then = nullptr);
bool LastFrameDrawn();

// The recorded calls, one line each, for failure messages.
std::string CallsText();

// Recorded lines from the first one starting with `from` on.
std::vector<std::string> CallsFrom(const std::string& from);
