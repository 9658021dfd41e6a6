/*
 * vellix — rescale the pages of PDF files and report page sizes.
 *
 * Plain C interface; usable from C99 and C++. Every call is synchronous and
 * self-contained: it reads the input file, does its work, releases everything
 * and returns. No call keeps a document between calls.
 *
 * Errors: a failing call returns 0 (or NULL) and leaves a UTF-8 message of at
 * most 1023 bytes in the calling thread's error text, read with
 * vellix_last_error(). A successful scaling or page-size call empties it; no
 * call empties it when it starts.
 *
 * Threads: calls may run on several threads at once. The error text and the
 * page-size report are kept per thread, so each thread sees its own.
 */
#ifndef VELLIX_H
#define VELLIX_H

#define VELLIX_VERSION_MAJOR 0
#define VELLIX_VERSION_MINOR 1
#define VELLIX_VERSION_PATCH 0
#define VELLIX_VERSION_STRING "0.1.0"

#ifdef __cplusplus
extern "C" {
#endif

/* Empties the calling thread's error text. Holds nothing; the other calls
 * work without it. Returns 1, always. */
int vellix_init(void);

/* Empties the calling thread's error text. Releases nothing; harmless to call
 * at any time. */
void vellix_cleanup(void);

/* Returns the calling thread's error text: the message of its most recent
 * failure, or "" (never NULL). The address is the same for every call from one
 * thread; the text is owned by the library, changes with later calls on that
 * thread and must not be freed or written. Copy it to keep it. */
const char* vellix_last_error(void);

/* Writes a copy of the PDF at in_path to out_path in which every page is
 * scaled to fit, centred, on a page of a standard size:
 *   target_size 0 = A4 (595.28 x 841.89 pt), 1 = Letter (612 x 792),
 *               2 = A3 (841.89 x 1190.55), 3 = A5 (419.53 x 595.28),
 *               4 = Legal (612 x 1008).
 * in_path and out_path are NUL-terminated paths and are only read; they may
 * name the same file (the input is read whole before anything is written).
 * out_path is replaced atomically: on failure an existing file there is left
 * as it was and no partial file is left behind.
 * Returns 1 on success (error text emptied), 0 on failure (message set). */
int vellix_to_size(const char* in_path, const char* out_path, int target_size);

/* As vellix_to_size, but every page is scaled by percent (> 0; 100 keeps the
 * size) and each new page is the page's displayed size times percent / 100.
 * Returns 1 on success, 0 on failure. */
int vellix_percent(const char* in_path, const char* out_path, float percent);

/* As vellix_to_size, but every page is fitted, centred, into a page of
 * width_pt x height_pt points (both > 0 and finite).
 * Returns 1 on success, 0 on failure. */
int vellix_custom(const char* in_path, const char* out_path, float width_pt, float height_pt);

/* Reports the visible size of page number page (counted from 1) of the PDF at
 * in_path: its width and height in points after the page's rotation, and the
 * standard paper size it matches within 2 points (or "Custom"), as one JSON
 * object such as
 *   {"width_pt":612,"height_pt":792,"page":1,"size":"Letter"}
 * Returns a NUL-terminated text owned by the library, or NULL on failure
 * (message set). The text belongs to the calling thread, stays valid until
 * the thread ends, and is replaced by that thread's next successful call; it
 * must not be freed or written. Copy it to keep it. */
const char* vellix_page_size(const char* in_path, int page);

#ifdef __cplusplus
}
#endif

#endif /* VELLIX_H */
