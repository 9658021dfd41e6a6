// The walk from a dictionary's first '<' to the keyword "stream" after it,
// with a byte budget: objects nested inside each other's dictionaries would
// otherwise make the object scan walk the same bytes once per header.
#pragma once

#include <cstdint>

#include "lex/bytes.h"
#include "load/budget.h"

namespace vellix {

// Position of the keyword "stream" after the dictionary whose first '<' is at
// pos, or -1: "<<" and ">>" counted (a ">>" before any "<<" takes the depth
// below zero and the walk goes on), literal and hex strings and comments
// stepped over as the tokenizer reads them, a lone '>' an ordinary byte, a
// '<', '>' or '(' as the very last byte the end.
// The bytes walked are charged to budget: when it runs out the walk stops and
// the result is -1, as if no stream keyword followed.
std::int64_t stream_kw_after(Bytes buf, std::int64_t pos, WalkBudget& budget);

// The same without a budget, for a walk made once per file or stream.
std::int64_t stream_kw_after(Bytes buf, std::int64_t pos);

}  // namespace vellix
