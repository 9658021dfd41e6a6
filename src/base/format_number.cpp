// Number texts through std::to_chars, which always formats as the "C" locale
// does; printf would follow the host's LC_NUMERIC.
#include "base/format_number.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vellix {

namespace {

// Longest "%.4f" text of a double: sign, 309 integer digits, point, 4 digits.
constexpr std::size_t kFixedMax = 1 + 309 + 1 + 4;
constexpr std::size_t kFmtLimit = 63;

// The "%.4f" text of a normal double below 1e14 in magnitude that is not a
// whole number, worked out from its exact binary value: m * 2^-k times 10^4
// fits 128 bits, and the quotient rounded half to even is what to_chars
// prints. Written to out (40 bytes are enough); 0 for any other value. Every
// page's matrix and boxes pass here, and to_chars' general algorithm costs
// many times as much.
std::size_t fixed4_exact(char* out, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    const int k = 1075 - biased;  // v = m * 2^-k
    if (biased == 0 || !(std::fabs(v) < 1e14) || k <= 0 || k > 100) return 0;
    __extension__ typedef unsigned __int128 Wide;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const Wide scaled = static_cast<Wide>(m) * 10000U;
    Wide q = scaled >> k;
    const Wide rest = scaled & ((static_cast<Wide>(1) << k) - 1);
    const Wide half = static_cast<Wide>(1) << (k - 1);
    if (rest > half || (rest == half && (q & 1U) != 0)) ++q;
    const auto units = static_cast<std::uint64_t>(q);
    char* p = out;
    if ((bits >> 63) != 0) *p++ = '-';
    p = std::to_chars(p, out + 40, units / 10000).ptr;
    *p++ = '.';
    const auto frac = static_cast<unsigned>(units % 10000);
    for (unsigned d = 1000; d > 0; d /= 10) *p++ = static_cast<char>('0' + frac / d % 10);
    return static_cast<std::size_t>(p - out);
}

}  // namespace

std::size_t put_ld(char* out, std::int64_t v) {
    return static_cast<std::size_t>(std::to_chars(out, out + kNumberMax, v).ptr - out);
}

std::size_t put_f(char* out, double v) {
    // Negative zero is whole and takes the integer branch: "0".
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) return put_ld(out, static_cast<std::int64_t>(v));
    if (const std::size_t n = fixed4_exact(out, v)) return n;
    char wide[kFixedMax + 8];
    const auto r = std::to_chars(wide, wide + sizeof wide, v, std::chars_format::fixed, 4);
    std::size_t n = static_cast<std::size_t>(r.ptr - wide);
    if (n > kFmtLimit) n = kFmtLimit;
    std::memcpy(out, wide, n);
    return n;
}

std::string fmt_ld(std::int64_t v) {
    char out[kNumberMax];
    return std::string(out, put_ld(out, v));
}

std::string fmt_f(double v) {
    char out[kNumberMax];
    return std::string(out, put_f(out, v));
}

std::string fmt_plain(double v) {
    std::string s = fmt_f(v);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

std::string fmt_g(double v) {
    // The precision overload of to_chars is defined as printf's "%.6g" in
    // the "C" locale, trailing zeros stripped.
    char out[32];
    const auto r = std::to_chars(out, out + sizeof out, v, std::chars_format::general, 6);
    return std::string(out, r.ptr);
}

}  // namespace vellix
