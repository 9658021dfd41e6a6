// Building and querying the sorted keyword and name positions.
#include "load/keyword_index.h"

#include <algorithm>

#include "lex/byte_search.h"
#include "lex/tokens.h"

namespace vellix {

std::int64_t find_bytes(Bytes buf, std::int64_t from, std::string_view pat) {
    return search_bytes(buf, from, ssize(buf), pat);
}

KeywordIndex KeywordIndex::of_keyword(Bytes buf, std::string_view kw) {
    KeywordIndex idx;
    for (std::int64_t p = find_bytes(buf, 0, kw); p >= 0; p = find_bytes(buf, p + 1, kw)) {
        if (kw_at(buf, p, kw)) idx.pos_.push_back(p);
    }
    return idx;
}

KeywordIndex KeywordIndex::of_name(Bytes buf, std::string_view name) {
    KeywordIndex idx;
    const std::int64_t len = ssize(buf);
    for (std::int64_t p = find_name(buf, 0, len, name); p >= 0;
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

}  // namespace vellix
