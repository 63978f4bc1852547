/* keep_loaded.c - preloaded into the card by the soak tests.
 *
 * dlclose() leaves every library mapped until the process ends. SDL unloads
 * the Mesa driver and libdbus when its video subsystem stops, before the
 * leak check at exit runs; a library that is gone can no longer be named, so
 * what it kept could not be matched against the system-library suppressions
 * and would show up as leaks in an "<unknown module>". Nothing of the card's
 * own is touched.
 *
 * For the test of the verdict itself, SOAK_PLANT names one fault to plant in
 * an otherwise healthy card:
 *   leak     4096 bytes allocated at start and never freed
 *   noise    a line on stderr at exit
 *   status   exit status 3 instead of the card's own
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int dlclose(void *handle) {
    (void)handle;
    return 0;
}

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
