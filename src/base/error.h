// The per-thread failure every call reports through: its kind, its text, and
// the same failure in a user's words.
#pragma once

#include <string>

namespace vellix {

inline constexpr int kErrorTextSize = 1024;

// What went wrong, so that a caller branches on the kind and never on the text.
enum class ErrorKind {
    none,             // no failure
    usage,            // the call or the command line asked for something impossible
    cannot_read,      // the input is missing or cannot be read
    not_pdf,          // the input is empty or holds no PDF objects
    damaged,          // the input is a PDF too damaged to be repaired
    password_needed,  // the input is encrypted and needs a password
    wrong_password,   // the password given opens neither as user nor as owner
    unsupported,      // the input uses what this library does not read
    limit,            // a limit was reached: output size, memory
    cannot_write,     // the output could not be written
    interrupted,      // the work was stopped by a signal
    internal,         // a fault of this library
};

// Static words for a user, in place of a text written for a developer.
struct UserWords {
    const char* text;
};

// Formats a printf-style message into the calling thread's error text, cut
// after 1023 bytes, and records its kind; the user's words are the text.
// Numbers must reach it already formatted (see format_number.h): %d and %ld
// are locale-free, %g and %f are not.
void set_error(ErrorKind kind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The same, with the words a user reads given apart.
void set_error(ErrorKind kind, UserWords words, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// A failure of the input file: the user's words are the formatted reason, the
// text is the reason followed by ": " and the file's name.
void set_file_error(ErrorKind kind, const char* file, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Replaces the user's words of the failure just set (the text stays).
void set_error_words(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Empties the calling thread's failure.
void clear_error() noexcept;

// The calling thread's error text; the same address for every call from one thread.
const char* error_text() noexcept;

// The calling thread's failure in a user's words: without the input's name
// (the user's message names it already), in words that need no parser.
const char* error_words() noexcept;

// The kind of the calling thread's last failure.
ErrorKind error_kind() noexcept;

// A failure as a value, for a result that outlives the next call: its kind and
// the user's words.
struct Failure {
    ErrorKind kind = ErrorKind::none;
    std::string words;
    explicit operator bool() const noexcept { return kind != ErrorKind::none; }
};

// The calling thread's failure as a value; a failure left without a kind
// counts as internal.
Failure last_failure();

}  // namespace vellix
