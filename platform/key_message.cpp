// key_message.cpp - the classic packing of a key message.
#include "platform/key_message.h"

namespace platform {

// Derives the message number and both parameters from the key and three flags alone, keeping no
// state between calls.
void KeyMessage(const KeyCode& key, bool down, bool repeat, bool altHeld, UINT* message, WPARAM* wParam,
                LPARAM* lParam) {
    const bool alt = altHeld || key.vk == VK_MENU;
    // VK_F1 + 9 is 0x79, F10: a system key even without Alt, bit 29 then staying clear.
    const bool system = alt || key.vk == VK_F1 + 9;
    DWORD packed = 1u | (static_cast<DWORD>(key.scan) << 16);
    if (key.extended) packed |= 1u << 24;
    if (alt) packed |= 1u << 29;
    // A release implies the key was down, so scan 0x1C going up packs to 0xC01C0001.
    if (!down || repeat) packed |= 1u << 30;
    if (!down) packed |= 1u << 31;
    if (message) *message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    if (wParam) *wParam = key.vk;
    if (lParam) *lParam = static_cast<LPARAM>(packed);
}

}  // namespace platform
