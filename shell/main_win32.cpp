// main_win32.cpp - the card's entry point on Windows: a windowed program's
// WinMain, whose arguments the card does not need (it reads no command line and
// always starts in a window). The whole card is CardMain.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "shell/card_main.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return CardMain(); }
