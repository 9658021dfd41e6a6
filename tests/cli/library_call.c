/* Calls one of the library's scaling calls the way a host does, so tests can
 * compare the command with the library in any build (a sanitized library
 * cannot be loaded into an interpreter that was not started with it).
 * Usage: library_call a4|percent50 IN OUT; exit 0 when the call succeeds. */
#include <stdio.h>
#include <string.h>

#include <vellix.h>

int main(int argc, char** argv) {
    int ok;
    if (argc != 4) {
        fprintf(stderr, "usage: library_call a4|percent50 IN OUT\n");
        return 2;
    }
    if (strcmp(argv[1], "a4") == 0) {
        ok = vellix_to_size(argv[2], argv[3], 0);
    } else if (strcmp(argv[1], "percent50") == 0) {
        ok = vellix_percent(argv[2], argv[3], 50.0f);
    } else {
        fprintf(stderr, "library_call: unknown call %s\n", argv[1]);
        return 2;
    }
    if (!ok) fprintf(stderr, "library_call: %s: %s\n", argv[2], vellix_last_error());
    return ok ? 0 : 1;
}
