// Value extents and references over object text, as the writer reads it:
// the extent of one value, a key of the outermost dictionary, and every
// indirect reference, on the shared tokenizer (lex/token.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lex/bytes.h"
#include "lex/token.h"
#include "lex/value.h"

namespace vellix {

// One value at or after pos: [start, end) of a number, name, string, keyword,
// "N G R" reference, or a whole dictionary or array. start == end (at the
// token's position) when there is none before end.
struct Span {
    std::int64_t start = -1;
    std::int64_t end = -1;
    bool found() const { return start >= 0 && end > start; }
};
Span value_at(Bytes buf, std::int64_t pos, std::int64_t end);

// The value of key (without its slash) in the dictionary whose "<<" is the
// first token at or after from, looking only at the dictionary's own keys.
Span dict_value(Bytes buf, std::int64_t from, std::int64_t to, std::string_view key);

// Calls fn(key, value) for each entry of the dictionary whose "<<" is the
// first token at or after from, in order, until fn returns false. key spans
// the name with its slash; a key without a value ends the walk.
void for_each_entry(Bytes buf, std::int64_t from, std::int64_t to,
                    const std::function<bool(const Token&, const Span&)>& fn);

// The dictionary that opens at the first token at or after from, "<<" to its
// ">>"; not found when none opens there or it does not close before to.
Span dict_at(Bytes buf, std::int64_t from, std::int64_t to);

// Like value_at, but not found when a dictionary or array there does not
// close before end.
Span closed_value_at(Bytes buf, std::int64_t pos, std::int64_t end);

// An indirect reference "N G R" (or "N R") inside a text.
struct Ref {
    std::int64_t num = 0;    // N; kIntSaturated-like huge values stay as read
    std::int64_t start = 0;  // first digit of N
    std::int64_t end = 0;    // just past the R
};

// Calls fn for every reference in [from, to) in text order.
void for_each_ref(Bytes buf, std::int64_t from, std::int64_t to,
                  const std::function<void(const Ref&)>& fn);

// Appends text[from, to) to out with every reference replaced by what
// replace(num) gives ("12 0 R", "null", ...).
void rewrite_refs(Bytes buf, std::int64_t from, std::int64_t to,
                  const std::function<std::string(std::int64_t)>& replace, std::string& out);

}  // namespace vellix
