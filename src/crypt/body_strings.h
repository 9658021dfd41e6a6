// Rewriting the strings of an object's text: every literal or hex string is
// passed through a transform (a cipher) and written back in hex, the rest is
// copied as it stands.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lex/bytes.h"

namespace vellix {

using StringTransform = std::function<void(Bytes in, std::vector<std::uint8_t>& out)>;

// Appends body with each string transformed to out. When length >= 0 the
// value of the outermost dictionary's /Length (direct or a reference) becomes
// length, and /Length is added when the dictionary has none. Text after a
// string that does not end is copied unchanged. A string that starts at
// one of plain_at (offsets in body, in order) is copied as it stands: a
// signature's /Contents is never encrypted.
void rewrite_strings(Bytes body, const StringTransform& fn, std::int64_t length, std::string& out,
                     std::span<const std::int64_t> plain_at = {});

}  // namespace vellix
