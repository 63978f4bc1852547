// main.cpp - the card's entry point on this system: the whole card is CardMain.
#include "shell/card_main.h"

int main() { return CardMain(); }
