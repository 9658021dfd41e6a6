// Position-based searches and integer readers over raw PDF bytes. Positions
// are signed 64-bit offsets into `buf`; -1 means not found. Nothing here
// allocates, sets a message or reads at or beyond buf.size().
#pragma once

#include <cstdint>
#include <string_view>

#include "lex/bytes.h"

namespace vellix {

// Digit runs are accumulated up to this many digits; a longer run saturates
// at kIntSaturated, which no caller accepts as an object number or length.
inline constexpr int kMaxIntDigits = 18;
inline constexpr std::int64_t kIntSaturated = 999999999999999999;

// First position at or after pos (below end) that is not PDF white-space; end
// when all are; pos itself when pos >= end.
std::int64_t skip_ws(Bytes buf, std::int64_t pos, std::int64_t end);

// First occurrence of kw at or after from (negative from = 0) with no
// alphanumeric byte touching it on either side, or -1.
std::int64_t find_kw(Bytes buf, std::int64_t from, std::string_view kw);

// True when kw stands at pos by the keyword boundary rule.
bool kw_at(Bytes buf, std::int64_t pos, std::string_view kw);

// Position of the slash of the first token "/name" inside [from, min(to, size))
// that is not followed by an alphanumeric, '+', '-' or '_' byte, or -1.
std::int64_t find_name(Bytes buf, std::int64_t from, std::int64_t to, std::string_view name);

// Reads an optionally negative decimal integer after PDF white-space. On
// success moves pos past the last digit and returns the value; on failure
// returns -1 and leaves pos unchanged. '+' is not accepted.
std::int64_t parse_int_at(Bytes buf, std::int64_t& pos);

// Reads an optionally signed integer; on failure still moves pos past the
// offending byte, but stops in front of an 'R'.
std::int64_t read_int_adv(Bytes buf, std::int64_t& pos);

}  // namespace vellix
