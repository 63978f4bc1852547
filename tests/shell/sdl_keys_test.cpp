// sdl_keys_test.cpp - SDL's keys as the layer's key messages.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/sdl_keys.h"

using namespace platform;

// Each row runs one SDL key event through SdlKeyToMessage and checks the message, the virtual key
// and the packed lParam together. NumLock is an input of its own because it changes the virtual
// key of a keypad digit but not its scan code: keypad 6 gives 0x004D0001 either way.
TEST(SdlKeys, KeyMessagesArePackedAsThePlatformPacksThem) {
    struct Case {
        const char* name;
        int scancode;
        bool down, repeat, alt;
        bool numLock;
        UINT message;
        WPARAM vk;
        // Low word: repeat count, 1 in all rows. Bits 16-23: scan code. Bit 24: extended key. Bit
        // 29: Alt held. Bit 30: the key was already down. Bit 31: the key is going up. So Right
        // arrow up is 0xC14D0001: bits 31, 30 and 24, scan code 0x4D, count 1. Enter up with Alt
        // held is 0xE01C0001: bits 31, 30 and 29, scan code 0x1C. F10 alone is a system key
        // without bit 29.
        std::uint32_t lParam;
    };
    const Case cases[] = {
        {"Right arrow down (extended)", SDL_SCANCODE_RIGHT, true, false, false, true, WM_KEYDOWN, VK_RIGHT, 0x014D0001},
        {"Right arrow up", SDL_SCANCODE_RIGHT, false, false, false, true, WM_KEYUP, VK_RIGHT, 0xC14D0001},
        {"Escape auto-repeat", SDL_SCANCODE_ESCAPE, true, true, false, true, WM_KEYDOWN, VK_ESCAPE, 0x40010001},
        {"Space down", SDL_SCANCODE_SPACE, true, false, false, true, WM_KEYDOWN, VK_SPACE, 0x00390001},
        {"Left arrow down", SDL_SCANCODE_LEFT, true, false, false, true, WM_KEYDOWN, VK_LEFT, 0x014B0001},
        {"Alt down", SDL_SCANCODE_LALT, true, false, true, true, WM_SYSKEYDOWN, VK_MENU, 0x20380001},
        {"right Alt down (extended)", SDL_SCANCODE_RALT, true, false, true, true, WM_SYSKEYDOWN, VK_MENU, 0x21380001},
        {"Enter down with Alt held", SDL_SCANCODE_RETURN, true, false, true, true, WM_SYSKEYDOWN, VK_RETURN, 0x201C0001},
        {"Enter up with Alt held: the switch", SDL_SCANCODE_RETURN, false, false, true, true, WM_SYSKEYUP, VK_RETURN,
         0xE01C0001},
        {"Enter up without Alt", SDL_SCANCODE_RETURN, false, false, false, true, WM_KEYUP, VK_RETURN, 0xC01C0001},
        {"keypad Enter is Enter (extended)", SDL_SCANCODE_KP_ENTER, true, false, false, true, WM_KEYDOWN, VK_RETURN,
         0x011C0001},
        {"F10 is a system key", SDL_SCANCODE_F10, true, false, false, true, WM_SYSKEYDOWN, VK_F1 + 9, 0x00440001},
        {"letters are upper-case ASCII", SDL_SCANCODE_Q, true, false, false, true, WM_KEYDOWN, 'Q', 0x00100001},
        {"left and right Shift are VK_SHIFT", SDL_SCANCODE_RSHIFT, true, false, false, true, WM_KEYDOWN, VK_SHIFT,
         0x00360001},
        // The keypad: digits with NumLock on, the keys printed under them with it
        // off (not extended, unlike the separate arrows).
        {"keypad 6 with NumLock on", SDL_SCANCODE_KP_6, true, false, false, true, WM_KEYDOWN, VK_NUMPAD0 + 6,
         0x004D0001},
        {"keypad 6 with NumLock off is Right", SDL_SCANCODE_KP_6, true, false, false, false, WM_KEYDOWN, VK_RIGHT,
         0x004D0001},
        {"keypad 4 with NumLock off is Left", SDL_SCANCODE_KP_4, true, false, false, false, WM_KEYDOWN, VK_LEFT,
         0x004B0001},
        {"keypad 4 going up with NumLock off", SDL_SCANCODE_KP_4, false, false, false, false, WM_KEYUP, VK_LEFT,
         0xC04B0001},
        {"keypad 8 with NumLock off is Up", SDL_SCANCODE_KP_8, true, false, false, false, WM_KEYDOWN, VK_UP, 0x00480001},
        {"keypad 2 with NumLock off is Down", SDL_SCANCODE_KP_2, true, false, false, false, WM_KEYDOWN, VK_DOWN,
         0x00500001},
        {"keypad 5 with NumLock off is Clear", SDL_SCANCODE_KP_5, true, false, false, false, WM_KEYDOWN, 0x0C,
         0x004C0001},
        {"keypad point with NumLock off is Delete", SDL_SCANCODE_KP_PERIOD, true, false, false, false, WM_KEYDOWN,
         VK_DELETE, 0x00530001},
        {"keypad Enter is Enter either way", SDL_SCANCODE_KP_ENTER, true, false, false, false, WM_KEYDOWN, VK_RETURN,
         0x011C0001},
        {"the arrows are arrows either way", SDL_SCANCODE_RIGHT, true, false, false, false, WM_KEYDOWN, VK_RIGHT,
         0x014D0001},
        {"keypad 6 with Alt and NumLock off", SDL_SCANCODE_KP_6, true, false, true, false, WM_SYSKEYDOWN, VK_RIGHT,
         0x204D0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UINT message = 0;
        WPARAM vk = 0;
        LPARAM lParam = 0;
        // A key that gives no message ends the whole test here, since the three outputs would then
        // say nothing; a wrong value below only marks its row and the loop goes on.
        ASSERT_TRUE(SdlKeyToMessage(c.scancode, c.down, c.repeat, c.alt, c.numLock, &message, &vk, &lParam));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(vk, c.vk);
        // Compared as 32 unsigned bits: a key-up has bit 31 set, which would be sign-extended if
        // LPARAM is a wider signed type.
        EXPECT_EQ(static_cast<std::uint32_t>(lParam), c.lParam) << std::hex << lParam;
    }
}

TEST(SdlKeys, KeysTheLayerDoesNotKnowGiveNoMessage) {
    // Real SDL codes without a message, then one value below the range and one far beyond
    // SDL_NUM_SCANCODES, so the lookup has to check both ends. The casts give the list a single
    // element type.
    for (int scancode : {static_cast<int>(SDL_SCANCODE_UNKNOWN), static_cast<int>(SDL_SCANCODE_AUDIOMUTE),
                         static_cast<int>(SDL_SCANCODE_APP1), -1, 100000}) {
        SCOPED_TRACE(scancode);
        // A marker value: a refused key must leave the caller's message as it was. The other two
        // outputs are null, so a refusal must not write through them either.
        UINT message = 12345;
        EXPECT_FALSE(SdlKeyToMessage(scancode, true, false, false, false, &message, nullptr, nullptr));
        EXPECT_EQ(message, 12345u);
    }
}

TEST(SdlKeys, EveryKeyHasACodeInRangeAndLettersDigitsAreDistinct) {
    // Holds only letters and digits. Other keys may share a code, as both Enter keys give
    // VK_RETURN, so distinctness cannot be asked of the full range.
    std::set<WPARAM> seen;
    int known = 0;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        KeyCode key;
        if (!SdlScancodeToKey(scancode, &key)) continue;
        ++known;
        EXPECT_GT(key.vk, 0);
        EXPECT_LT(key.vk, 256);
        // SDL numbers A to Z, then 1 to 9, then 0 without gaps, so this range is exactly the 36
        // letters and digits.
        if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_0) {
            EXPECT_TRUE(seen.insert(key.vk).second) << "scancode " << scancode;
        }
    }
    // A letter or digit that the table lacks is skipped by the continue above, so it shows only
    // here, as a count below 36.
    EXPECT_EQ(seen.size(), 36u);  // A-Z and 0-9
    EXPECT_GT(known, 90);
}
