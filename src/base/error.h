// The per-thread error text every failure reports through.
#pragma once

namespace vellix {

inline constexpr int kErrorTextSize = 1024;

// Formats a printf-style message into the calling thread's error text, cut
// after 1023 bytes. Numbers must reach it already formatted (see
// format_number.h): %d and %ld are locale-free, %g and %f are not.
void set_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Empties the calling thread's error text.
void clear_error() noexcept;

// The calling thread's error text; the same address for every call from one thread.
const char* error_text() noexcept;

}  // namespace vellix
