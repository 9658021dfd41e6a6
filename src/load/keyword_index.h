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

// Whether the k bytes at p, known to spell a keyword, stand by the keyword
// boundary rule: no letter or digit just before or just after them.
inline bool keyword_bounded(Bytes buf, std::int64_t p, std::int64_t k) {
    if (p > 0 && is_alnum(buf[static_cast<std::size_t>(p - 1)])) return false;
    return p + k == ssize(buf) || !is_alnum(buf[static_cast<std::size_t>(p + k)]);
}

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
    // With bounded false, every occurrence of the bytes counts, whatever
    // stands next to them.
    KeywordAhead(Bytes buf, std::string_view kw, bool bounded = true)
        : buf_(buf), kw_(kw), bounded_(bounded) {}

    // The first position at or after from where the keyword stands, or -1.
    std::int64_t first_from(std::int64_t from);

  private:
    std::int64_t search(std::int64_t from) const;

    Bytes buf_;
    std::string_view kw_;
    bool bounded_;
    // Every keyword position in [lo_, to_) is in found_, in order; when
    // to_ is the end of the buffer nothing more follows.
    std::int64_t lo_ = 0, to_ = 0;
    std::vector<std::int64_t> found_;
};

// The keywords obj and endobj, told apart among the occurrences of the
// bytes "obj" (which every endobj holds) found by one search: the object
// scan asks for the next header keyword and for the endobj after each body,
// both from positions that increase, so each byte is searched once.
class ObjKeywords {
  public:
    explicit ObjKeywords(Bytes buf) : buf_(buf) {}

    // The first keyword obj at or after from, or -1. Later questions of
    // either kind start at or after from.
    std::int64_t next_obj(std::int64_t from);
    // The first keyword endobj at or after from, or -1.
    std::int64_t next_endobj(std::int64_t from);
    // Nothing before x is asked for again, and nothing from here to x is
    // searched: the scan has jumped over it.
    void jump_to(std::int64_t x);

  private:
    static constexpr std::uint8_t kObj = 1, kEndobj = 2;
    struct Hit {
        std::int64_t pos;  // of the bytes "obj"
        std::uint8_t kinds;
    };
    std::uint8_t kinds_at(std::int64_t p) const;
    // The first hit at or after min_pos of the kind, from the hit at index
    // at on, searching further as needed; at is left on it.
    std::int64_t first(std::size_t& at, std::int64_t min_pos, std::uint8_t kind);
    std::int64_t search(std::int64_t min_pos, std::uint8_t kind) const;
    void trim();

    Bytes buf_;
    // Every occurrence of "obj" in [lo_, to_), from hits_[head_] on.
    std::vector<Hit> hits_;
    std::size_t head_ = 0, endobj_at_ = 0;
    std::int64_t lo_ = 0, to_ = 0, endobj_from_ = 0;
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
