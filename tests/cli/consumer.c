/* A program that uses the installed library the way a host would: fits a PDF
 * to A4 and prints the first page's report of the result. */
#include <stdio.h>
#include <string.h>

#include <vellix.h>

int main(int argc, char** argv) {
    const char* json;
    if (argc != 3) {
        fprintf(stderr, "usage: consumer IN OUT\n");
        return 2;
    }
    if (!vellix_to_size(argv[1], argv[2], 0)) {
        fprintf(stderr, "consumer: %s: %s\n", argv[1], vellix_last_error());
        return 1;
    }
    json = vellix_page_size(argv[2], 1);
    if (json == NULL) {
        fprintf(stderr, "consumer: %s: %s\n", argv[2], vellix_last_error());
        return 1;
    }
    printf("%s %s\n", VELLIX_VERSION_STRING, json);
    return strstr(json, "\"size\":\"A4\"") != NULL ? 0 : 1;
}
