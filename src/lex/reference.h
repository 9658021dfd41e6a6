// The indirect reference at a position of object text, by the tokenizer's
// rule: the one rule every reader of "N G R" in the loader shares.
#pragma once

#include <cstdint>
#include <optional>

#include "lex/bytes.h"
#include "lex/span.h"
#include "lex/value.h"

namespace vellix {

// The reference "N G R" (or "N R", as some producers write it) whose first
// token is the first at or after pos, below to: N and G are digit runs with
// no sign, white-space and comments may stand between the parts, R stands
// alone as a token ("5 0 Rx" is no reference). A digit run too long for
// kMaxIntDigits saturates at kIntSaturated. Nothing when no reference is there.
std::optional<ObjRef> reference_at(Bytes buf, std::int64_t pos, std::int64_t to);

inline std::optional<ObjRef> reference_at(const TextSpan& s) {
    return reference_at(s.buf, s.from, s.to);
}

// The object a value's text names: N of a reference, or a bare number (digits
// alone), which some producers write for one ("/Pages 3"); -1 for anything
// else.
std::int64_t referenced_number(const TextSpan& value);

}  // namespace vellix
