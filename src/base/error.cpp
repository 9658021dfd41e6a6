// The per-thread failure. A host that calls from several threads gets each
// thread's own message, so it is thread_local rather than one process buffer.
#include "base/error.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace vellix {
namespace {
thread_local char g_err[kErrorTextSize];
thread_local char g_words[kErrorTextSize];
thread_local ErrorKind g_kind = ErrorKind::none;

// vsnprintf cuts at the buffer size and always terminates.
void format_into(char (&buf)[kErrorTextSize], const char* fmt, va_list ap) {
    std::vsnprintf(buf, sizeof buf, fmt, ap);
}

void copy_into(char (&buf)[kErrorTextSize], const char* text) {
    std::snprintf(buf, sizeof buf, "%s", text);
}

}  // namespace

void set_error(ErrorKind kind, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    format_into(g_err, fmt, ap);
    va_end(ap);
    copy_into(g_words, g_err);
    g_kind = kind;
}

void set_error(ErrorKind kind, UserWords words, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    format_into(g_err, fmt, ap);
    va_end(ap);
    copy_into(g_words, words.text);
    g_kind = kind;
}

void set_file_error(ErrorKind kind, const char* file, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    format_into(g_words, fmt, ap);
    va_end(ap);
    std::size_t at = 0;
    for (const char* part : {static_cast<const char*>(g_words), ": ", file ? file : ""})
        for (; *part != '\0' && at + 1 < sizeof g_err; ++part) g_err[at++] = *part;
    g_err[at] = '\0';
    g_kind = kind;
}

void set_error_words(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    format_into(g_words, fmt, ap);
    va_end(ap);
}

void clear_error() noexcept {
    g_err[0] = '\0';
    g_words[0] = '\0';
    g_kind = ErrorKind::none;
}

const char* error_text() noexcept {
    return g_err;
}

const char* error_words() noexcept {
    return g_words;
}

ErrorKind error_kind() noexcept {
    return g_kind;
}

Failure last_failure() {
    return {g_kind == ErrorKind::none ? ErrorKind::internal : g_kind, g_words};
}

}  // namespace vellix
