// The walk from a dictionary's first '<' to the keyword "stream" after it,
// with a byte budget: objects nested inside each other's dictionaries would
// otherwise make the object scan walk the same bytes once per header.
#pragma once

#include <cstdint>

#include "lex/bytes.h"
#include "load/budget.h"

namespace vellix {

// What dict_stream_kw gives for pos (the stream keyword's position or -1),
// charging the bytes walked to budget. When the budget runs out the walk
// stops and the result is -1, as if no stream keyword followed.
std::int64_t stream_kw_after(Bytes buf, std::int64_t pos, WalkBudget& budget);

}  // namespace vellix
