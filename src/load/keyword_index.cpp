// Building and querying the sorted keyword and name positions.
#include "load/keyword_index.h"

#include <algorithm>

#include "lex/byte_search.h"
#include "lex/tokens.h"

namespace vellix {

// Answers "where is the next keyword at or after x" over a byte buffer, with -1 for none.
// KeywordIndex collects the positions up front and then uses binary search. KeywordAhead and
// ObjKeywords search only as far as a question needs and remember the stretch from lo_ to to_.
// Their cheap path needs questions that mostly increase: one from before lo_ gets a fresh search
// that leaves the remembered state alone.
std::int64_t find_bytes(Bytes buf, std::int64_t from, std::string_view pat) {
    return search_bytes(buf, from, ssize(buf), pat);
}

KeywordIndex KeywordIndex::of_keyword(Bytes buf, std::string_view kw, std::int64_t from) {
    KeywordIndex idx;
    const auto k = static_cast<std::int64_t>(kw.size());
    for (std::int64_t p = find_bytes(buf, from, kw); p >= 0; p = find_bytes(buf, p + 1, kw)) {
        if (keyword_bounded(buf, p, k)) idx.pos_.push_back(p);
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
    // Binary search works here because both builders append hits in ascending order.
    const auto it = std::lower_bound(pos_.begin(), pos_.end(), from);
    return it == pos_.end() ? -1 : *it;
}

std::int64_t KeywordIndex::first_within(std::int64_t from, std::int64_t to,
                                        std::int64_t width) const {
    const std::int64_t p = first_from(from);
    // Testing the first hit is enough, since later ones end later still. With to 20 and width 6, a
    // hit at 14 fits and one at 15 gives -1.
    return p >= 0 && p + width <= to ? p : -1;
}

std::int64_t KeywordAhead::search(std::int64_t from) const {
    const auto k = static_cast<std::int64_t>(kw_.size());
    for (std::int64_t p = find_bytes(buf_, from, kw_); p >= 0; p = find_bytes(buf_, p + 1, kw_)) {
        if (!bounded_ || keyword_bounded(buf_, p, k)) return p;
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
    // After a hit at 40, to_ is 41: asking from 30 is answered from found_, while asking from 50
    // clears the list and restarts at 50.
    to_ = p + 1;
    return p;
}

std::uint8_t ObjKeywords::kinds_at(std::int64_t p) const {
    std::uint8_t kinds = 0;
    if (keyword_bounded(buf_, p, 3)) kinds |= kObj;
    // For endobj at 20 the bytes "obj" are at 23, so the boundary test starts at 20 and spans 6.
    // The 'd' before them rules out kObj, so a hit has at most one kind.
    if (p >= 3 && buf_[static_cast<std::size_t>(p - 3)] == 'e' &&
        buf_[static_cast<std::size_t>(p - 2)] == 'n' &&
        buf_[static_cast<std::size_t>(p - 1)] == 'd' && keyword_bounded(buf_, p - 3, 6)) {
        kinds |= kEndobj;
    }
    return kinds;
}

std::int64_t ObjKeywords::search(std::int64_t min_pos, std::uint8_t kind) const {
    for (std::int64_t p = find_bytes(buf_, min_pos, "obj"); p >= 0;
         p = find_bytes(buf_, p + 1, "obj")) {
        if (kinds_at(p) & kind) return p;
    }
    return -1;
}

std::int64_t ObjKeywords::first(std::size_t& at, std::int64_t min_pos, std::uint8_t kind) {
    for (; at < hits_.size(); ++at) {
        if (hits_[at].pos >= min_pos && (hits_[at].kinds & kind)) return hits_[at].pos;
    }
    const std::int64_t len = ssize(buf_);
    while (to_ < len) {
        const std::int64_t p = find_bytes(buf_, to_, "obj");
        if (p < 0) {
            to_ = len;
            break;
        }
        to_ = p + 1;
        const std::uint8_t kinds = kinds_at(p);
        if (kinds == 0) continue;
        // Stored even when it is the other kind, because to_ has passed it and no later forward
        // search would find it again.
        hits_.push_back(Hit{p, kinds});
        at = hits_.size() - 1;
        if (p >= min_pos && (kinds & kind)) return p;
    }
    at = hits_.size();
    return -1;
}

std::int64_t ObjKeywords::next_obj(std::int64_t from) {
    if (from < lo_) return search(from, kObj);
    lo_ = from;
    while (head_ < hits_.size() && hits_[head_].pos < from) ++head_;
    trim();
    // A copy, so that head_ stays before any endobj passed on the way to the next obj. It is taken
    // after trim(), which renumbers the hits.
    std::size_t at = head_;
    return first(at, from, kObj);
}

std::int64_t ObjKeywords::next_endobj(std::int64_t from) {
    // Hits are positions of "obj", three bytes into endobj, hence +3 here and -3 on the result.
    const std::int64_t min_pos = from + 3;
    if (from < lo_) {
        const std::int64_t p = search(min_pos, kEndobj);
        return p < 0 ? -1 : p - 3;
    }
    // Questions of this kind come from increasing positions too: the
    // cursor starts where the last one stopped unless this one is earlier.
    if (min_pos < endobj_from_ || endobj_at_ < head_) endobj_at_ = head_;
    endobj_from_ = min_pos;
    const std::int64_t p = first(endobj_at_, min_pos, kEndobj);
    return p < 0 ? -1 : p - 3;
}

void ObjKeywords::jump_to(std::int64_t x) {
    if (x <= lo_) return;
    lo_ = x;
    while (head_ < hits_.size() && hits_[head_].pos < x) ++head_;
    // Only the unsearched part is skipped; if the search is already past x, the hits beyond x stay
    // valid.
    if (to_ < x) to_ = x;
    trim();
}

// Hits before head_ are never asked for again: drop them once they are
// most of the list, so the list holds only what lies ahead of the scan.
void ObjKeywords::trim() {
    // Waiting until at least half the list is dead keeps the cost of moving the rest in proportion
    // to the hits dropped.
    if (head_ < 1024 || head_ < hits_.size() / 2) return;
    hits_.erase(hits_.begin(), hits_.begin() + static_cast<std::ptrdiff_t>(head_));
    // The cursor shifts with the hits: with head_ 1500, index 1600 becomes 100.
    endobj_at_ = endobj_at_ > head_ ? endobj_at_ - head_ : 0;
    head_ = 0;
}

}  // namespace vellix
