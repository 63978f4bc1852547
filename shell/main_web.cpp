// main_web.cpp - the card's entry point in a web page. The page runs main()
// when it has loaded; the card then waits for the browser's events and frames
// inside it. Its end is the program's end (exit: the page hears the status,
// stops listening, and says that the card has ended), not merely main's
// return, which a page would not notice.
#include <cstdlib>

#include "shell/card_main.h"

int main() { std::exit(CardMain()); }
