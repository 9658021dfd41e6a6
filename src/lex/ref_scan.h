// The references in object text, as the writer copies it: every indirect
// reference "N G R" in a range, and the range's text with each replaced, on
// the shared tokenizer (lex/token.h). Values are read with the object model
// (lex/value.h); this is for text copied around what is rewritten.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "lex/span.h"

namespace vellix {

// An indirect reference "N G R" (or "N R") inside a text.
struct TextRef {
    std::int64_t num = 0;  // N; huge digit runs saturate (tokens.h), never wrap
    TextSpan span;         // from the first digit of N to just past the R
};

// Calls fn for every reference in s, in text order.
void for_each_ref(const TextSpan& s, const std::function<void(const TextRef&)>& fn);

// Appends the text of s to out with every reference replaced by what
// replace(num) gives ("12 0 R", "null", ...).
void rewrite_refs(const TextSpan& s, const std::function<std::string(std::int64_t)>& replace,
                  std::string& out);

}  // namespace vellix
