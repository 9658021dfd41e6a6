/* The copy floor with the flush the atomic replacement makes: the file copied
 * in the kernel as cp copies it (copy_file_range), then fsync. With --read,
 * the file is read into memory and written from there, as a program that
 * holds its input must. usage: copy_fsync [--read] IN OUT */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int read_write(int in, int out) {
    struct stat st;
    if (fstat(in, &st) != 0) return -1;
    char* buf = malloc(st.st_size > 0 ? (size_t)st.st_size : 1);
    if (!buf) return -1;
    size_t have = 0;
    ssize_t n;
    while (have < (size_t)st.st_size && (n = read(in, buf + have, (size_t)st.st_size - have)) > 0)
        have += (size_t)n;
    for (size_t done = 0; done < have; done += (size_t)n)
        if ((n = write(out, buf + done, have - done)) <= 0) {
            free(buf);
            return -1;
        }
    free(buf);
    return 0;
}

int main(int argc, char** argv) {
    const int by_read = argc == 4 && strcmp(argv[1], "--read") == 0;
    if (argc != 3 + by_read) {
        fprintf(stderr, "usage: copy_fsync [--read] IN OUT\n");
        return 2;
    }
    const int in = open(argv[1 + by_read], O_RDONLY | O_CLOEXEC);
    const int out = open(argv[2 + by_read], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) return 1;
    ssize_t n = 0;
    if (by_read) {
        n = read_write(in, out);
    } else {
        while ((n = copy_file_range(in, NULL, out, NULL, (size_t)1 << 30, 0)) > 0) {
        }
    }
    if (n < 0 || fsync(out) != 0 || close(out) != 0) return 1;
    close(in);
    return 0;
}
