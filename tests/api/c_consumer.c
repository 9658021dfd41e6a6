/* Compiled as C99 with -pedantic: proves the public header is plain C and that
 * every call links from the shared library. */
#include <stdio.h>
#include <string.h>

#include "vellix.h"

int main(void) {
    const char* err;
    if (vellix_init() != 1) return 1;
    err = vellix_last_error();
    if (err == NULL || err[0] != '\0') return 2;
    if (vellix_to_size(NULL, "out.pdf", 0) != 0) return 3;
    if (strcmp(vellix_last_error(), "NULL path argument") != 0) return 4;
    if (vellix_percent("in.pdf", "out.pdf", 0.0f) != 0) return 5;
    if (vellix_custom("in.pdf", "out.pdf", 0.0f, 842.0f) != 0) return 6;
    if (vellix_page_size("in.pdf", 0) != NULL) return 7;
    if (strcmp(vellix_last_error(), "page must be >= 1 (got 0)") != 0) return 8;
    vellix_cleanup();
    if (vellix_last_error()[0] != '\0') return 9;
    printf("c consumer ok\n");
    return 0;
}
