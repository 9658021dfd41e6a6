// Number texts as the "C" locale prints them, whatever locale the host set:
// a host with a decimal comma must not get "595,2800" inside a PDF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellix {

// Every number the library prints into a PDF or a report: a whole number of
// magnitude below 10^15 as "%ld", anything else as "%.4f"; at most 63 chars.
std::string fmt_f(double v);

// printf's "%ld".
std::string fmt_ld(std::int64_t v);

// A number as messages show it: fmt_f without trailing zeros after the point.
std::string fmt_plain(double v);

// printf's "%g" (for messages).
std::string fmt_g(double v);

// The same texts written into a caller's buffer of kNumberMax bytes, without
// a temporary string (the writer prints several per page); the length
// written is returned, no terminator.
inline constexpr std::size_t kNumberMax = 64;
std::size_t put_f(char* out, double v);
std::size_t put_ld(char* out, std::int64_t v);

}  // namespace vellix
