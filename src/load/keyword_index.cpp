// Building and querying the sorted keyword and name positions.
#include "load/keyword_index.h"

#include <algorithm>

#include "lex/byte_search.h"
#include "lex/tokens.h"

namespace vellix {

std::int64_t find_bytes(Bytes buf, std::int64_t from, std::string_view pat) {
    return search_bytes(buf, from, ssize(buf), pat);
}

KeywordIndex KeywordIndex::of_keyword(Bytes buf, std::string_view kw, std::int64_t from) {
    KeywordIndex idx;
    for (std::int64_t p = find_bytes(buf, from, kw); p >= 0; p = find_bytes(buf, p + 1, kw)) {
        if (kw_at(buf, p, kw)) idx.pos_.push_back(p);
    }
    return idx;
}

KeywordIndex KeywordIndex::of_name(Bytes buf, std::string_view name, std::int64_t from) {
    KeywordIndex idx;
    const std::int64_t len = ssize(buf);
    for (std::int64_t p = find_name(buf, from, len, name); p >= 0;
         p = find_name(buf, p + 1, len, name)) {
        idx.pos_.push_back(p);
    }
    return idx;
}

std::int64_t KeywordIndex::first_from(std::int64_t from) const {
    const auto it = std::lower_bound(pos_.begin(), pos_.end(), from);
    return it == pos_.end() ? -1 : *it;
}

std::int64_t KeywordIndex::first_within(std::int64_t from, std::int64_t to,
                                        std::int64_t width) const {
    const std::int64_t p = first_from(from);
    return p >= 0 && p + width <= to ? p : -1;
}

std::int64_t KeywordAhead::search(std::int64_t from) const {
    for (std::int64_t p = find_bytes(buf_, from, kw_); p >= 0; p = find_bytes(buf_, p + 1, kw_)) {
        if (kw_at(buf_, p, kw_)) return p;
    }
    return -1;
}

std::int64_t KeywordAhead::first_from(std::int64_t from) {
    if (from < 0) from = 0;
    if (from < lo_) return search(from);
    if (from > to_) {
        // A stretch jumped over: what was found before it is never asked
        // for again by an increasing scan.
        found_.clear();
        lo_ = to_ = from;
    }
    const auto it = std::lower_bound(found_.begin(), found_.end(), from);
    if (it != found_.end()) return *it;
    const std::int64_t len = ssize(buf_);
    if (to_ >= len) return -1;
    const std::int64_t p = search(to_);
    if (p < 0) {
        to_ = len;
        return -1;
    }
    found_.push_back(p);
    to_ = p + 1;
    return p;
}

}  // namespace vellix
