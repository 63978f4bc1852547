// platform_double.h - the scriptable test double of the window-system layer.
//
// Linked instead of the SDL backend by the tests and by the offscreen frame
// renderer. It records every layer call in order as one line of text, can make
// any operation fail, answers message boxes from a script, scripts the
// performance counter, and gives each "window" an offscreen Mesa context, so
// that real OpenGL runs behind the shell and frames can be read back.
//
// Recorded lines look like the calls, with arguments that matter:
//   "RegisterClassA OpenGL style=0x23"
//   "ChangeDisplaySettingsA 640x480x16 fields=0x1c0000 flags=0x4"
//   "ChangeDisplaySettingsA null"
//   "ShowCursor 0"
//   "CreateWindowExA ex=0x40100 style=0x6cf0000 0,0 648x508 \"Happy Birthday!\""
//   "MessageBoxA \"Can't Find A Suitable PixelFormat.\" \"ERROR\" 0x30"
// (the exact format is documented with the implementation).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace fake {

// Back to a clean state: no calls recorded, nothing failing, no answers queued,
// no messages queued, counter 0 at 10,000,000 Hz, no window, no context.
void Reset();

// Every call recorded since Reset, oldest first.
const std::vector<std::string>& Calls();

// Only the recorded lines that start with the given operation name.
std::vector<std::string> CallsOf(const std::string& operation);

// Makes the next call (or every call, with always=true) of an operation fail,
// the way the real call would report it: "RegisterClassA", "UnregisterClassA",
// "ChangeDisplaySettingsA", "CreateWindowExA", "GetDC", "ChoosePixelFormat",
// "SetPixelFormat", "wglCreateContext", "wglMakeCurrent", "wglDeleteContext",
// "ReleaseDC", "DestroyWindow", "QueryPerformanceFrequency".
void Fail(const std::string& operation, bool always = false);

// Queues the answer of the next message box (IDYES, IDNO, IDOK...). Without a
// queued answer a box answers IDOK, and a Yes/No box answers IDNO.
void AnswerMessageBox(int answer);

// The performance counter: its current value and its frequency.
void SetCounter(std::int64_t count);
void AdvanceCounter(std::int64_t ticks);
void SetFrequency(std::int64_t ticksPerSecond);

// Queues a message for the window, as the desktop would post it.
void PostMessage(UINT message, WPARAM wParam, LPARAM lParam);

// Called at every SwapBuffers with the number of the swap (1, 2, ...): a test
// posts the input of the next idle pass from here. Null removes it.
void OnSwapBuffers(std::function<void(int swap)> hook);

// Called at every WaitMessage with the number of the wait (1, 2, ...): a test
// posts here what arrives while the card waits, and the wait returns at once
// either way. Without a hook, a wait with nothing queued ends in a close
// request (WM_CLOSE to the window), so a card that waits for input nobody
// will send ends instead of hanging. Null removes it.
void OnWaitMessage(std::function<void(int wait)> hook);

// Called with every recorded line, after it is recorded and before the call
// takes effect (a test can read the frame at "wglMakeCurrent null"). Null removes it.
void OnCall(std::function<void(const std::string& line)> hook);

// The window the double made last, and whether it still exists.
HWND CurrentWindow();
bool WindowExists();

// The state the calls left behind, for leak and balance checks.
bool ClassRegistered();      // the one window class is registered
int CursorCounter();         // ShowCursor's counter: 0 at Reset, -1 per hide, +1 per show
bool DisplayModeChanged();   // a fullscreen mode is in force (not yet restored)
int LiveContexts();          // rendering contexts created and not deleted
int LiveWindows();           // windows created and not destroyed
bool ClientSize(int* width, int* height);  // client size of CurrentWindow; false when gone

}  // namespace fake
}  // namespace platform
