// Substring search over raw bytes without per-call set-up: the searches that
// run once per object or per dictionary key call it many times over one
// buffer, so each call must cost only the bytes it passes over.
#pragma once

#include <cstdint>
#include <string_view>

#include "lex/bytes.h"

namespace vellix {

// The first position p in [from, to - size of pat] where the bytes of pat
// start, or -1; to is clamped to the buffer, from below to 0. An empty
// pattern is found nowhere.
std::int64_t search_bytes(Bytes buf, std::int64_t from, std::int64_t to, std::string_view pat);

}  // namespace vellix
