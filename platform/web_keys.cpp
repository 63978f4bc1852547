// web_keys.cpp - a browser's keys (KeyboardEvent.code) to the layer's
// virtual-key codes. Keys are told apart by their position, as a PC keyboard
// driver does and as the SDL backend does with scancodes; the scan codes are
// those a PC keyboard reports for the same positions.
#include "platform/web_keys.h"

#include <cstring>

namespace platform {

namespace {

// Turns a browser's key event into the parts of a window key message. The position name is looked
// up in one constant table, which gives a virtual key, a scan code and an extended flag. For the
// keypad's digits and decimal point, a second table may then replace the virtual key, going by
// what the browser says the key types. KeyMessage packs the outcome; nothing is remembered here
// from one key to the next.
struct Entry {
    const char* code;
    WORD vk;
    BYTE scan;
    // Tells apart keys that share a scan code: Enter and NumpadEnter are both VK_RETURN with 0x1C
    // and differ only in this flag. The two Shift keys do without it, since their scan codes
    // differ (0x2A and 0x36).
    bool extended;
};

// Each position has a single row, so the order of rows does not matter. A position without a row,
// such as NumLock, gives no message. Letters and digits use their character as the virtual key, so
// "KeyQ" is 'Q' even where the layout types another letter there.
const Entry kTable[] = {
    {"Backspace", VK_BACK, 0x0E, false},
    {"Tab", VK_TAB, 0x0F, false},
    {"Enter", VK_RETURN, 0x1C, false},
    {"NumpadEnter", VK_RETURN, 0x1C, true},
    {"ShiftLeft", VK_SHIFT, 0x2A, false},
    {"ShiftRight", VK_SHIFT, 0x36, false},
    {"ControlLeft", VK_CONTROL, 0x1D, false},
    {"ControlRight", VK_CONTROL, 0x1D, true},
    {"AltLeft", VK_MENU, 0x38, false},
    {"AltRight", VK_MENU, 0x38, true},
    {"Pause", VK_PAUSE, 0x45, false},
    {"CapsLock", VK_CAPITAL, 0x3A, false},
    {"Escape", VK_ESCAPE, 0x01, false},
    {"Space", VK_SPACE, 0x39, false},
    {"PageUp", VK_PRIOR, 0x49, true},
    {"PageDown", VK_NEXT, 0x51, true},
    {"End", VK_END, 0x4F, true},
    {"Home", VK_HOME, 0x47, true},
    {"ArrowLeft", VK_LEFT, 0x4B, true},
    {"ArrowUp", VK_UP, 0x48, true},
    {"ArrowRight", VK_RIGHT, 0x4D, true},
    {"ArrowDown", VK_DOWN, 0x50, true},
    {"Insert", VK_INSERT, 0x52, true},
    {"Delete", VK_DELETE, 0x53, true},
    {"Digit0", '0', 0x0B, false},
    {"Digit1", '1', 0x02, false},
    {"Digit2", '2', 0x03, false},
    {"Digit3", '3', 0x04, false},
    {"Digit4", '4', 0x05, false},
    {"Digit5", '5', 0x06, false},
    {"Digit6", '6', 0x07, false},
    {"Digit7", '7', 0x08, false},
    {"Digit8", '8', 0x09, false},
    {"Digit9", '9', 0x0A, false},
    {"KeyA", 'A', 0x1E, false},
    {"KeyB", 'B', 0x30, false},
    {"KeyC", 'C', 0x2E, false},
    {"KeyD", 'D', 0x20, false},
    {"KeyE", 'E', 0x12, false},
    {"KeyF", 'F', 0x21, false},
    {"KeyG", 'G', 0x22, false},
    {"KeyH", 'H', 0x23, false},
    {"KeyI", 'I', 0x17, false},
    {"KeyJ", 'J', 0x24, false},
    {"KeyK", 'K', 0x25, false},
    {"KeyL", 'L', 0x26, false},
    {"KeyM", 'M', 0x32, false},
    {"KeyN", 'N', 0x31, false},
    {"KeyO", 'O', 0x18, false},
    {"KeyP", 'P', 0x19, false},
    {"KeyQ", 'Q', 0x10, false},
    {"KeyR", 'R', 0x13, false},
    {"KeyS", 'S', 0x1F, false},
    {"KeyT", 'T', 0x14, false},
    {"KeyU", 'U', 0x16, false},
    {"KeyV", 'V', 0x2F, false},
    {"KeyW", 'W', 0x11, false},
    {"KeyX", 'X', 0x2D, false},
    {"KeyY", 'Y', 0x15, false},
    {"KeyZ", 'Z', 0x2C, false},
    {"Numpad0", VK_NUMPAD0 + 0, 0x52, false},
    {"Numpad1", VK_NUMPAD0 + 1, 0x4F, false},
    {"Numpad2", VK_NUMPAD0 + 2, 0x50, false},
    {"Numpad3", VK_NUMPAD0 + 3, 0x51, false},
    {"Numpad4", VK_NUMPAD0 + 4, 0x4B, false},
    {"Numpad5", VK_NUMPAD0 + 5, 0x4C, false},
    {"Numpad6", VK_NUMPAD0 + 6, 0x4D, false},
    {"Numpad7", VK_NUMPAD0 + 7, 0x47, false},
    {"Numpad8", VK_NUMPAD0 + 8, 0x48, false},
    {"Numpad9", VK_NUMPAD0 + 9, 0x49, false},
    {"NumpadMultiply", VK_MULTIPLY, 0x37, false},
    {"NumpadAdd", VK_ADD, 0x4E, false},
    {"NumpadSubtract", VK_SUBTRACT, 0x4A, false},
    {"NumpadDecimal", VK_DECIMAL, 0x53, false},
    {"NumpadDivide", VK_DIVIDE, 0x35, true},
    {"F1", VK_F1 + 0, 0x3B, false},
    {"F2", VK_F1 + 1, 0x3C, false},
    {"F3", VK_F1 + 2, 0x3D, false},
    {"F4", VK_F1 + 3, 0x3E, false},
    {"F5", VK_F1 + 4, 0x3F, false},
    {"F6", VK_F1 + 5, 0x40, false},
    {"F7", VK_F1 + 6, 0x41, false},
    {"F8", VK_F1 + 7, 0x42, false},
    {"F9", VK_F1 + 8, 0x43, false},
    {"F10", VK_F1 + 9, 0x44, false},
    {"F11", VK_F1 + 10, 0x57, false},
    {"F12", VK_F1 + 11, 0x58, false},
    {"Semicolon", 0xBA, 0x27, false},
    {"Equal", 0xBB, 0x0D, false},
    {"Comma", 0xBC, 0x33, false},
    {"Minus", 0xBD, 0x0C, false},
    {"Period", 0xBE, 0x34, false},
    {"Slash", 0xBF, 0x35, false},
    {"Backquote", 0xC0, 0x29, false},
    {"BracketLeft", 0xDB, 0x1A, false},
    {"Backslash", 0xDC, 0x2B, false},
    {"BracketRight", 0xDD, 0x1B, false},
    {"Quote", 0xDE, 0x28, false},
};

// With NumLock off the keypad's keys type the navigation keys printed under
// them; the browser says so in KeyboardEvent.key.
struct Navigation {
    const char* key;
    WORD vk;
};
// "Clear" is the keypad's 5 with NumLock off; its code 0x0C is also among the keys that CardKey
// keeps from the browser.
const Navigation kNavigation[] = {
    {"Insert", VK_INSERT}, {"End", VK_END},   {"ArrowDown", VK_DOWN}, {"PageDown", VK_NEXT},
    {"ArrowLeft", VK_LEFT}, {"Clear", 0x0C},  {"ArrowRight", VK_RIGHT}, {"Home", VK_HOME},
    {"ArrowUp", VK_UP},     {"PageUp", VK_PRIOR}, {"Delete", VK_DELETE},
};

}  // namespace

// Works in two steps, position first and typed key second. On false the three outputs are left
// untouched, so the caller must not read them; OnKey then leaves the key to the browser.
bool WebKeyToMessage(const char* code, const char* key, bool down, bool repeat, bool altHeld, UINT* message,
                     WPARAM* wParam, LPARAM* lParam) {
    if (code == nullptr) return false;
    const Entry* found = nullptr;
    for (const Entry& entry : kTable) {
        if (std::strcmp(entry.code, code) == 0) {
            found = &entry;
            break;
        }
    }
    if (found == nullptr) return false;
    WORD vk = found->vk;
    // Only these keys change meaning with NumLock. VK_DECIMAL is tested by itself because it lies
    // outside the run of ten digit codes.
    const bool keypadKey = (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) || vk == VK_DECIMAL;
    if (keypadKey && key != nullptr) {
        for (const Navigation& entry : kNavigation) {
            // Numpad4 typing "ArrowLeft" becomes VK_LEFT here; typing "4" it matches no row and
            // stays VK_NUMPAD0 + 4.
            if (std::strcmp(entry.key, key) == 0) vk = entry.vk;
        }
    }
    // Scan code and flag still come from the position, even when the virtual key was replaced:
    // VK_LEFT from Numpad4 goes out as 0x4B not extended, from ArrowLeft as 0x4B extended.
    KeyMessage(KeyCode{vk, found->scan, found->extended}, down, repeat, altHeld, message, wParam, lParam);
    return true;
}

}  // namespace platform
