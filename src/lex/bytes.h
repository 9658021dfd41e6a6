// Byte views and the character classes every PDF reader of the library shares.
// Classes are fixed tables, never <cctype>: hosts call setlocale, and a byte
// above 0x7F must not turn into a letter under some locale.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vellix {

using Bytes = std::span<const std::uint8_t>;

inline Bytes as_bytes(std::string_view s) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

inline std::int64_t ssize(Bytes b) {
    return static_cast<std::int64_t>(b.size());
}

// PDF white-space: NUL, TAB, LF, FF, CR, SPACE (VT is not).
constexpr bool is_pdf_ws(std::uint8_t c) {
    return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// The "C" locale's isspace: SPACE, TAB, LF, VT, FF, CR (NUL is not).
constexpr bool is_c_space(std::uint8_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
}

// PDF delimiters: ( ) < > [ ] { } / %.
constexpr bool is_pdf_delim(std::uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

constexpr bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_alpha(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool is_alnum(std::uint8_t c) {
    return is_digit(c) || is_alpha(c);
}

// Bytes that continue a name token after its last letter.
constexpr bool continues_name(std::uint8_t c) {
    return is_alnum(c) || c == '+' || c == '-' || c == '_';
}

}  // namespace vellix
