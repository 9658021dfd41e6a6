// Direct values read straight from PDF text without building objects: the
// extent of any value, the strings in both notations, and the entries of a
// dictionary. Nesting is bounded; every position stays inside the buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/bytes.h"

namespace vellix {

// Arrays and dictionaries nested deeper than this are not values.
inline constexpr int kMaxValueDepth = 32;

// PDF delimiter bytes: ( ) < > [ ] { } / %.
constexpr bool is_pdf_delim(std::uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// First position at or after pos that is neither white-space nor inside a
// comment; ssize(b) when none is.
std::int64_t skip_ws_comments(Bytes b, std::int64_t pos);

// The string (literal or hex) at pos: returns the position just past it and
// stores its bytes in out when out is given; -1 when there is no complete
// string at pos.
std::int64_t read_string(Bytes b, std::int64_t pos, std::vector<std::uint8_t>* out);

// The position just past the value at pos (after white-space and comments),
// "N G R" counted as one value; -1 when no complete value starts there.
std::int64_t skip_value(Bytes b, std::int64_t pos);

// The value of key (without its slash) in the dictionary whose "<<" is at pos,
// at its own level only; nothing when absent or when the dictionary is broken
// before it.
std::optional<Bytes> dict_value(Bytes b, std::int64_t pos, std::string_view key);

// Interpretations of a value's text.
std::optional<std::int64_t> value_int(Bytes v);
std::optional<std::string> value_name(Bytes v);  // without the slash, #xx decoded
std::optional<std::vector<std::uint8_t>> value_string(Bytes v);
std::optional<bool> value_bool(Bytes v);
// The object number and generation of "N G R".
std::optional<std::pair<std::int64_t, std::int64_t>> value_ref(Bytes v);

}  // namespace vellix
