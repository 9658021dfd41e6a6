// What a string or a name value stands for, as bytes: the decoding the
// object model leaves to the few readers that need it (the security handler
// reads its keys and strings this way), and bytes written back as a hex string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lex/bytes.h"
#include "lex/value.h"

namespace vellix {

// The bytes of one string token's text (literal or hex, brackets included):
// a literal's escapes and line ends resolved, a hex string's digits paired,
// an odd last digit read as if followed by 0. False, out cleared, for text
// that is no whole string (cut short, a hex string with a non-digit).
[[nodiscard]] bool decode_string(Bytes text, std::vector<std::uint8_t>& out);

// decode_string of a String value; nothing for any other value.
std::optional<std::vector<std::uint8_t>> string_bytes(const ValueView& v);

// A Name value without its slash and with its #xx escapes decoded; nothing
// for any other value.
std::optional<std::string> decoded_name(const ValueView& v);

// Appends s as a hex string, "<0A1B..>".
void append_hex_string(Bytes s, std::string& out);

}  // namespace vellix
