// main.cpp - the card's entry point.
#include "shell/input.h"

int main() {
    // The card takes no command line.
    static char noCommandLine[] = "";
    return WinMain(platform::GetModuleHandleA(nullptr), nullptr, noCommandLine, platform::SW_SHOW);
}
