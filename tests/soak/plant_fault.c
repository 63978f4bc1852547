/* plant_fault.c - preloaded into the card by soak.verdict to plant one fault
 * in an otherwise healthy card, named by SOAK_PLANT:
 *   leak     4096 bytes allocated at start and never freed
 *   noise    a line on stderr at exit
 *   status   exit status 3 instead of the card's own
 * Without SOAK_PLANT it does nothing. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void *volatile planted;

static void Noise(void) { fputs("planted noise\n", stderr); }
static void Status(void) { _exit(3); }

__attribute__((constructor)) static void Plant(void) {
    const char *fault = getenv("SOAK_PLANT");
    if (fault == NULL) return;
    if (strcmp(fault, "leak") == 0) {
        planted = malloc(4096);
        memset((void *)planted, 1, 4096);
        planted = NULL;
    } else if (strcmp(fault, "noise") == 0) {
        atexit(Noise);
    } else if (strcmp(fault, "status") == 0) {
        atexit(Status);
    }
}
