/* The copy floor with the flush the atomic replacement makes: the file copied
 * in the kernel as cp copies it (copy_file_range), then fsync. usage:
 * copy_fsync IN OUT */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: copy_fsync IN OUT\n");
        return 2;
    }
    const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) return 1;
    ssize_t n;
    while ((n = copy_file_range(in, NULL, out, NULL, (size_t)1 << 30, 0)) > 0) {
    }
    if (n < 0 || fsync(out) != 0 || close(out) != 0) return 1;
    close(in);
    return 0;
}
