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

// The own /Length of the dictionary that starts [from, to) (the first when it
// repeats; one nested in another entry is not the stream's): a direct value
// through length_out, or the object number of a reference (reference_at)
// through ref_out; both -1 when it is missing or unusable. A number is the
// integer the value starts with; an array gives its last integer of 0 or more.
// (Arrays are no lengths, but some producers write one.)
void parse_length(Bytes buf, std::int64_t from, std::int64_t to, std::int64_t& length_out,
                  std::int64_t& ref_out);

}  // namespace vellix
