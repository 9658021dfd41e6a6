/* The floor for rewriting a PDF with its content decoded: reads the whole
 * file, inflates every FlateDecode stream that is not a font, an image or a
 * cross-reference stream with zlib, and writes the file with each such
 * stream's data replaced by the inflated bytes in one write. No parsing
 * beyond finding "stream" keywords and the dictionary before them, so it
 * costs what any tool doing the same job must at least pay.
 *
 * With --fsync the output is also flushed to the disk before the program
 * ends, as a writer that replaces its output durably must do.
 *
 * usage: zlib_floor [--fsync] IN OUT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

static unsigned char* read_all(const char* path, size_t* len) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* p = malloc((size_t)n + 1);
    if (p && fread(p, 1, (size_t)n, f) != (size_t)n) {
        free(p);
        p = NULL;
    }
    fclose(f);
    *len = (size_t)n;
    return p;
}

static const unsigned char* find(const unsigned char* from, const unsigned char* end,
                                 const char* needle) {
    size_t n = strlen(needle);
    while (from + n <= end) {
        const unsigned char* p = memchr(from, needle[0], (size_t)(end - from));
        if (!p || p + n > end) return NULL;
        if (memcmp(p, needle, n) == 0) return p;
        from = p + 1;
    }
    return NULL;
}

/* Does [from, to) hold needle? */
static int has(const unsigned char* from, const unsigned char* to, const char* needle) {
    return find(from, to, needle) != NULL;
}

struct out {
    unsigned char* p;
    size_t len, cap;
};

static int reserve(struct out* o, size_t n) {
    if (o->len + n <= o->cap) return 1;
    size_t cap = o->cap ? o->cap : 1 << 20;
    while (cap < o->len + n) cap *= 2;
    unsigned char* p = realloc(o->p, cap);
    if (!p) return 0;
    o->p = p;
    o->cap = cap;
    return 1;
}

static int put(struct out* o, const unsigned char* p, size_t n) {
    if (!reserve(o, n)) return 0;
    memcpy(o->p + o->len, p, n);
    o->len += n;
    return 1;
}

/* Inflates [p, p + n) onto the end of o; on damaged data keeps what came out. */
static int inflate_into(struct out* o, const unsigned char* p, size_t n) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return 0;
    z.next_in = (unsigned char*)p;
    z.avail_in = (uInt)n;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (!reserve(o, n * 4 + 4096)) break;
        z.next_out = o->p + o->len;
        z.avail_out = (uInt)(o->cap - o->len);
        rc = inflate(&z, Z_NO_FLUSH);
        o->len = (size_t)(z.next_out - o->p);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    return 1;
}

int main(int argc, char** argv) {
    int sync = argc == 4 && strcmp(argv[1], "--fsync") == 0;
    if (sync) {
        argv++;
        argc--;
    }
    if (argc != 3) {
        fprintf(stderr, "usage: zlib_floor [--fsync] IN OUT\n");
        return 2;
    }
    size_t len = 0;
    unsigned char* in = read_all(argv[1], &len);
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    const unsigned char* end = in + len;
    struct out o = {NULL, 0, 0};
    const unsigned char* copied = in; /* input bytes before this are in o */
    const unsigned char* at = in;
    size_t streams = 0;
    while ((at = find(at, end, "stream")) != NULL) {
        /* "endstream" also holds the keyword; skip it. */
        if (at >= in + 3 && memcmp(at - 3, "end", 3) == 0) {
            at += 6;
            continue;
        }
        const unsigned char* data = at + 6;
        if (data < end && *data == '\r') data++;
        if (data < end && *data == '\n') data++;
        const unsigned char* stop = find(data, end, "endstream");
        if (!stop) break;
        /* The dictionary: back to the "obj" keyword before the stream. */
        const unsigned char* dict = at;
        while (dict > in && !(dict - in >= 3 && memcmp(dict - 3, "obj", 3) == 0)) dict--;
        if (has(dict, at, "/FlateDecode") && !has(dict, at, "/Subtype") &&
            !has(dict, at, "/Length1") && !has(dict, at, "/XRef") &&
            !has(dict, at, "/DecodeParms")) {
            if (!put(&o, copied, (size_t)(data - copied)) ||
                !inflate_into(&o, data, (size_t)(stop - data))) {
                fprintf(stderr, "out of memory\n");
                return 1;
            }
            copied = stop;
            streams++;
        }
        at = stop + 9;
    }
    if (!put(&o, copied, (size_t)(end - copied))) return 1;
    FILE* f = fopen(argv[2], "wb");
    if (!f || fwrite(o.p, 1, o.len, f) != o.len || fflush(f) != 0 ||
        (sync && fsync(fileno(f)) != 0) || fclose(f) != 0) {
        perror(argv[2]);
        return 1;
    }
    fprintf(stderr, "%zu streams inflated, %zu bytes written\n", streams, o.len);
    free(o.p);
    free(in);
    return 0;
}
