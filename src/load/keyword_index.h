// Sorted positions of every occurrence of one keyword or /Name in the file
// image, so that "the first one at or after x" costs a binary search instead
// of a scan to the end of the file.
#pragma once

#include <cstdint>
#include <optional>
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
    // Every position at or after from where kw stands by the keyword
    // boundary rule.
    static KeywordIndex of_keyword(Bytes buf, std::string_view kw, std::int64_t from = 0);
    // Every slash at or after from of a token /name followed by a byte that
    // does not continue it.
    static KeywordIndex of_name(Bytes buf, std::string_view name, std::int64_t from = 0);

    // The first position at or after from, or -1.
    std::int64_t first_from(std::int64_t from) const;
    // The first position p in [from, to) with p + width <= to, or -1.
    std::int64_t first_within(std::int64_t from, std::int64_t to, std::int64_t width) const;
    const std::vector<std::int64_t>& positions() const { return pos_; }

  private:
    std::vector<std::int64_t> pos_;
};

// The same answers as a KeywordIndex of one keyword, found only as far as
// the questions reach: a scan that asks from positions that (nearly always)
// increase searches each byte once, and never searches the stretches it has
// jumped over. A question from before the stretch already searched is
// answered by a search of its own.
class KeywordAhead {
  public:
    KeywordAhead(Bytes buf, std::string_view kw) : buf_(buf), kw_(kw) {}

    // The first position at or after from where the keyword stands, or -1.
    std::int64_t first_from(std::int64_t from);

  private:
    std::int64_t search(std::int64_t from) const;

    Bytes buf_;
    std::string_view kw_;
    // Every keyword position in [lo_, to_) is in found_, in order; when
    // to_ is the end of the buffer nothing more follows.
    std::int64_t lo_ = 0, to_ = 0;
    std::vector<std::int64_t> found_;
};

// A whole-file KeywordIndex made at its first use: a scan that measured
// every stream itself never pays for it.
class LazyKeywordIndex {
  public:
    LazyKeywordIndex(Bytes buf, std::string_view kw) : buf_(buf), kw_(kw) {}
    const KeywordIndex& get() {
        if (!index_) index_ = KeywordIndex::of_keyword(buf_, kw_);
        return *index_;
    }

  private:
    Bytes buf_;
    std::string_view kw_;
    std::optional<KeywordIndex> index_;
};

}  // namespace vellix
