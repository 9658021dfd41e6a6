// Structural questions about dictionaries: how far a dictionary reaches, the
// values of its own keys, and what its /Length says. (Whether "stream"
// follows one: load/dict_walk.h.)
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "lex/bytes.h"
#include "lex/span.h"

namespace vellix {

class ValueTree;

// Position just past the ">>" that closes the dictionary whose "<<" is at pos
// (nesting counted; strings and comments stepped over, as the tokenizer
// reads them), or -1.
std::int64_t dict_end_at(Bytes buf, std::int64_t pos);

// The values of keys among the own entries of the dictionary that starts
// dict, as the object model's get gives them: the first entry of a repeated
// key, nothing nested in another entry; out[i] is empty when keys[i] is not
// there. A key whose bytes occur nowhere in dict is not looked for, and the
// walk over the entries stops once every key looked for is found. It builds
// nothing: scratch is parsed into only where a value could end otherwise
// than the tree ends it (an array holding a ">>", nesting at the limit, a
// text larger than a tree holds).
void own_entries(const TextSpan& dict, std::span<const std::string_view> keys,
                 std::span<TextSpan> out, ValueTree& scratch);

// own_entries for one key.
TextSpan own_entry_span(const TextSpan& dict, std::string_view key, ValueTree& scratch);

// The own /Length of the dictionary that starts [from, to) (the first when it
// repeats; one nested in another entry is not the stream's): a direct value
// through length_out, or the object number of a reference (reference_at)
// through ref_out; both -1 when it is missing or unusable. A number is the
// integer the value starts with; an array gives its last integer of 0 or more.
// (Arrays are no lengths, but some producers write one.)
void parse_length(Bytes buf, std::int64_t from, std::int64_t to, std::int64_t& length_out,
                  std::int64_t& ref_out);

}  // namespace vellix
