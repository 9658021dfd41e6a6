// The header scan: every "N G obj" in the file image becomes an entry, and
// its body is analysed for a dictionary, a stream keyword or an endobj. The
// scan steps one byte on after each header, so headers inside stream data are
// found too (the pruning pass removes them); one inside a literal string of
// the object before it is text of that string.
#include <algorithm>
#include <optional>

#include "lex/token.h"
#include "lex/tokens.h"
#include "load/dict_walk.h"
#include "load/keyword_index.h"
#include "load/limits.h"
#include "load/steps.h"

namespace vellix {

namespace {

struct Header {
    std::int64_t num;
    std::int64_t first_digit;
};

// The decimal value of the digits in [from, to), or nothing when the run has
// more significant digits than any object number can.
std::optional<std::int64_t> digit_value(Bytes b, std::int64_t from, std::int64_t to) {
    std::int64_t v = 0;
    int significant = 0;
    for (std::int64_t i = from; i < to; ++i) {
        const int d = b[static_cast<std::size_t>(i)] - '0';
        if (significant > 0 || d != 0) ++significant;
        if (significant > kMaxHeaderDigits) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// The object number and generation before the keyword obj at p (p >= 2),
// walking backwards. Between and before the numbers the "C" locale's
// white-space counts (VT yes, NUL no).
std::optional<Header> header_before(Bytes b, std::int64_t p) {
    const auto at = [&](std::int64_t i) { return b[static_cast<std::size_t>(i)]; };
    std::int64_t j = p - 1;
    while (is_c_space(at(j))) {
        if (j == 0) return std::nullopt;
        --j;
    }
    if (!is_digit(at(j))) return std::nullopt;
    const std::int64_t gen_end = j + 1;
    std::int64_t g = j;
    while (g > 0 && is_digit(at(g - 1))) --g;
    if (g == 0) return std::nullopt;
    std::int64_t q = g - 1;
    if (!is_c_space(at(q))) return std::nullopt;
    while (q > 0 && is_c_space(at(q))) --q;
    std::int64_t s = q;
    if (!is_digit(at(q))) return std::nullopt;
    if (q > 0) {
        while (s > 0 && is_digit(at(s - 1))) --s;
        if (s > 0 && is_alnum(at(s - 1))) return std::nullopt;
    }
    const auto num = digit_value(b, s, q + 1);
    if (!num || *num < 1 || !digit_value(b, g, gen_end)) return std::nullopt;
    return Header{*num, s};
}

// Where stream data begins after the keyword stream at k: past one
// end-of-line (spaces and tabs before it allowed), else one byte on.
std::int64_t data_start(Bytes b, std::int64_t k) {
    const std::int64_t len = ssize(b);
    const std::int64_t q = k + 6;
    if (q >= len) return q;
    std::int64_t r = q;
    while (r < len &&
           (b[static_cast<std::size_t>(r)] == ' ' || b[static_cast<std::size_t>(r)] == '\t')) {
        ++r;
    }
    if (r < len) {
        const std::uint8_t c = b[static_cast<std::size_t>(r)];
        if (c == '\n') return r + 1;
        if (c == '\r') {
            return r + 1 < len && b[static_cast<std::size_t>(r + 1)] == '\n' ? r + 2 : r + 1;
        }
    }
    return k + 7;
}

// The literal strings of the object found last, read as the lexer reads
// them, so that "(copied from 1 0 obj)" in a font or an annotation is no
// header. Only a string that closes within that object's text (up to its
// stream keyword or endobj) counts: in a damaged file an unclosed '(' must
// not hide the objects after it. The strings are read lazily, only as far as
// a header candidate inside the object's text asks, and each object's text
// once; objects nested in each other's text share a byte budget.
class StringGuard {
  public:
    StringGuard(Bytes b, std::int64_t len) : b_(b), budget_(len) {}

    // The object whose text is [from, to) is the one found last.
    void enter(std::int64_t from, std::int64_t to) {
        cursor_ = from;
        end_ = to;
        open_ = close_ = -1;
    }

    // Whether p lies inside a closed literal string of that text.
    bool inside(std::int64_t p) {
        if (p >= open_ && p < close_) return true;
        if (p >= end_ || cursor_ > p || budget_.left() <= 0) return false;
        const std::int64_t from = cursor_;
        const bool in = walk_to(p);
        // Past the budget nothing more is protected, as without the guard.
        if (!budget_.take(cursor_ - from)) end_ = -1;
        return in;
    }

  private:
    std::uint8_t at(std::int64_t i) const { return b_[static_cast<std::size_t>(i)]; }

    // Reads the text from the cursor on until p is passed: true when p
    // falls in a string that closes. An unclosed one ends the protection.
    bool walk_to(std::int64_t p) {
        while (cursor_ <= p && cursor_ < end_) {
            const std::uint8_t c = at(cursor_);
            if (c == '(') {
                const std::int64_t close = literal_string_end(b_, cursor_, end_);
                if (close < 0) {
                    cursor_ = end_;
                    end_ = -1;
                    return false;
                }
                open_ = cursor_;
                close_ = cursor_ = close;
                if (p < close_) return true;
            } else if (c == '%') {
                while (cursor_ < end_ && at(cursor_) != '\n' && at(cursor_) != '\r') ++cursor_;
            } else {
                ++cursor_;
            }
        }
        return false;
    }

    Bytes b_;
    WalkBudget budget_;
    std::int64_t cursor_ = 0, end_ = -1;
    std::int64_t open_ = -1, close_ = -1;
};

}  // namespace

void scan_objects(PdfDoc& doc, const ScanKeywords& kw, WalkBudget& budget) {
    const Bytes b = doc.image();
    const std::int64_t len = doc.len;
    if (len <= 3) return;
    // Nearly every object ends in one of the two keywords: room for that
    // many entries saves growing the list step by step.
    doc.objs.reserve(
        std::min(kMaxEntries, kw.endobj.positions().size() + kw.endstream.positions().size() + 16));
    StringGuard strings(b, len);
    std::int64_t i = 0;
    // Jump from one "obj" candidate to the next; each is tested by the
    // keyword rule in increasing order, as a byte-wise scan would.
    while (i <= len - 4 && doc.objs.size() < kMaxEntries) {
        const std::int64_t p = find_bytes(b, i, "obj");
        if (p < 0 || p > len - 4) break;
        i = p + 1;
        if (p < 2 || !kw_at(b, p, "obj")) continue;
        const auto h = header_before(b, p);
        if (!h || strings.inside(p)) continue;
        ObjEntry e;
        e.num = h->num;
        e.hdr_off = h->first_digit;
        const std::int64_t body = skip_ws(b, p + 3, len);
        if (body < len && b[static_cast<std::size_t>(body)] == '<') {
            e.dict_off = body;
            const std::int64_t k = stream_kw_after(b, body, budget);
            if (k >= 0) {
                e.stream_kw_off = k;
                e.is_stream = true;
                e.data_off = data_start(b, k);
                doc.objs.push_back(e);
                strings.enter(body, k);
                continue;
            }
            e.endobj_off = kw.endobj.first_from(body);
        } else {
            e.endobj_off = kw.endobj.first_from(p + 3);
        }
        if (e.endobj_off >= 0) {
            doc.objs.push_back(e);
            strings.enter(p + 3, e.endobj_off);
        }
    }
}

}  // namespace vellix
