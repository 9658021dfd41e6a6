// Number texts through std::to_chars, which always formats as the "C" locale
// does; printf would follow the host's LC_NUMERIC.
#include "write/format_number.h"

#include <charconv>
#include <cmath>

namespace vellix {

namespace {

// Longest "%.4f" text of a double: sign, 309 integer digits, point, 4 digits.
constexpr std::size_t kFixedMax = 1 + 309 + 1 + 4;
constexpr std::size_t kFmtLimit = 63;

}  // namespace

std::string fmt_ld(std::int64_t v) {
    char out[24];
    const auto r = std::to_chars(out, out + sizeof out, v);
    return std::string(out, r.ptr);
}

std::string fmt_f(double v) {
    // Negative zero is whole and takes the integer branch: "0".
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) return fmt_ld(static_cast<std::int64_t>(v));
    char out[kFixedMax + 8];
    const auto r = std::to_chars(out, out + sizeof out, v, std::chars_format::fixed, 4);
    std::size_t n = static_cast<std::size_t>(r.ptr - out);
    if (n > kFmtLimit) n = kFmtLimit;
    return std::string(out, n);
}

std::string fmt_g(double v) {
    // The precision overload of to_chars is defined as printf's "%.6g" in
    // the "C" locale, trailing zeros stripped.
    char out[32];
    const auto r = std::to_chars(out, out + sizeof out, v, std::chars_format::general, 6);
    return std::string(out, r.ptr);
}

std::string fmt_010ld(std::int64_t v) {
    std::string digits = fmt_ld(v);
    // Zeros go between the sign and the digits, as printf pads them.
    const std::size_t sign = digits[0] == '-' ? 1 : 0;
    if (digits.size() < 10) digits.insert(sign, 10 - digits.size(), '0');
    return digits;
}

}  // namespace vellix
