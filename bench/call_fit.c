/* One library call as a whole process: vellix_to_size (A4), or vellix_percent
 * with a percentage, so that the benchmark times the calls' own output beside
 * the command's. usage: call_fit IN OUT [PERCENT] */
#include <stdio.h>
#include <stdlib.h>

#include "vellix.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: call_fit IN OUT [PERCENT]\n");
        return 2;
    }
    const int ok = argc > 3 ? vellix_percent(argv[1], argv[2], (float)atof(argv[3]))
                            : vellix_to_size(argv[1], argv[2], 0);
    if (!ok) fprintf(stderr, "call_fit: %s\n", vellix_last_error());
    return ok ? 0 : 1;
}
