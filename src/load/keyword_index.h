// Sorted positions of every occurrence of one keyword or /Name in the file
// image, so that "the first one at or after x" costs a binary search instead
// of a scan to the end of the file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lex/bytes.h"

namespace vellix {

// The first occurrence of the bytes of pat at or after from, or -1. A call
// costs the bytes it passes over, so a scan that calls it once per hit is
// linear in the buffer.
std::int64_t find_bytes(Bytes buf, std::int64_t from, std::string_view pat);

class KeywordIndex {
  public:
    // Every position where kw stands by the keyword boundary rule.
    static KeywordIndex of_keyword(Bytes buf, std::string_view kw);
    // Every slash of a token /name followed by a byte that does not continue it.
    static KeywordIndex of_name(Bytes buf, std::string_view name);

    // The first position at or after from, or -1.
    std::int64_t first_from(std::int64_t from) const;
    // The first position p in [from, to) with p + width <= to, or -1.
    std::int64_t first_within(std::int64_t from, std::int64_t to, std::int64_t width) const;
    const std::vector<std::int64_t>& positions() const { return pos_; }

  private:
    std::vector<std::int64_t> pos_;
};

}  // namespace vellix
