// Structural questions about dictionaries, answered by walking bytes: how far
// a dictionary reaches, what its /Length says, and whether a /Type belongs to
// the outermost dictionary. (Whether "stream" follows one: load/dict_walk.h.)
#pragma once

#include <cstdint>

#include "lex/bytes.h"

namespace vellix {

// Position just past the ">>" that closes the dictionary whose "<<" is at pos
// (nesting counted, literal strings stepped over), or -1.
std::int64_t dict_end_at(Bytes buf, std::int64_t pos);

// Position of the slash of the first "/Type" at dictionary depth 0 or 1 inside
// [from, min(to, size)), stepping over strings and comments, or -1.
std::int64_t find_name_top(Bytes buf, std::int64_t from, std::int64_t to);

// The /Length in [from, to): a direct value through length_out, or the object
// number of an indirect one through ref_out; both -1 when none is usable.
void parse_length(Bytes buf, std::int64_t from, std::int64_t to, std::int64_t& length_out,
                  std::int64_t& ref_out);

}  // namespace vellix
