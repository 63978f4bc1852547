// card_main.h - the card as a whole: what each platform's entry point runs.
//
// Declares no platform types, so the Windows entry point (a WinMain that
// includes <windows.h>) and main() here both include it as it is.
#pragma once

// Opens the window and runs the loop until the user quits. Returns the process
// exit status: 0 after a normal quit, 1 when the window could not be opened.
// Takes no command line: the card reads none, on any platform.
int CardMain();
