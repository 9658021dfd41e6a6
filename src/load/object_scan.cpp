// The header scan: every "N G obj" in the file image becomes an entry, and
// its body is analysed for a dictionary, a stream keyword or an endobj. The
// scan steps one byte on after each header, so headers inside the object's
// own text are found too; one inside a literal string of the object before
// it is text of that string. The data of a stream whose /Length measures it
// soundly is jumped over: a header there (an embedded file, a content stream
// that shows "1 0 obj") is no object, and searching image data for keywords
// is most of a large file's scan. Data measured otherwise is searched, and
// the pruning pass removes what lies inside it.
#include <algorithm>
#include <optional>

#include "lex/byte_search.h"
#include "lex/token.h"
#include "lex/tokens.h"
#include "load/dict_walk.h"
#include "load/keyword_index.h"
#include "load/limits.h"
#include "load/steps.h"
#include "load/stream_extent.h"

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

// Questions about lengths whose object comes after the stream that names
// it examine at most one endstream keyword per this many bytes of input
// (plus a floor), and at most kLookaheadPerStream for one stream, however
// often they fail.
constexpr std::int64_t kLookaheadBytesPerKeyword = 64;
constexpr std::int64_t kLookaheadFloor = 1024;
constexpr std::int64_t kLookaheadPerStream = 64;
// How far past an endstream keyword the length object's header may stand.
constexpr std::int64_t kLookaheadWindow = 256;

// The scan over one image: headers, bodies, and the streams whose data it
// can jump over.
class Scanner {
  public:
    Scanner(PdfDoc& doc, ScanKeywords& kw, WalkBudget& budget)
        : doc_(doc),
          b_(doc.image()),
          len_(doc.len),
          kw_(kw),
          budget_(budget),
          strings_(b_, len_),
          words_(b_),
          endstreams_(b_, "endstream", false),
          lookahead_left_(len_ / kLookaheadBytesPerKeyword + kLookaheadFloor) {}

    void run();

  private:
    std::uint8_t at(std::int64_t i) const { return b_[static_cast<std::size_t>(i)]; }
    void push(const ObjEntry& e) {
        kw_.first.note(e.num, static_cast<std::int32_t>(doc_.objs.size()));
        doc_.objs.push_back(e);
    }
    std::int64_t sound_end(const ObjEntry& e);
    std::int64_t end_by_next_object(const ObjEntry& e, std::int64_t ref);

    PdfDoc& doc_;
    Bytes b_;
    std::int64_t len_;
    ScanKeywords& kw_;
    WalkBudget& budget_;
    StringGuard strings_;
    ObjKeywords words_;
    KeywordAhead endstreams_;
    std::int64_t lookahead_left_;
};

// The end of a stream's data when its /Length measures it as the
// stream-extent pass would, with the keyword endstream right after (white-
// space between): a direct length, the value of the first object of its
// number found so far, or that of the object right after the stream when no
// entry of its number comes before. Else -1: the data is searched as any
// other bytes, and the stream-extent pass measures it later.
std::int64_t Scanner::sound_end(const ObjEntry& e) {
    const StreamLength sl = stream_length(b_, e);
    if (sl.direct >= 0) return end_by_length(b_, e.data_off, sl.direct, kw_.spaces);
    if (sl.ref < 0) return -1;
    const std::int32_t at = kw_.first.get(sl.ref);
    if (at >= 0) {
        const ObjEntry& le = doc_.objs[static_cast<std::size_t>(at)];
        if (le.is_stream) return -1;
        auto [it, fresh] = kw_.length_values.try_emplace(at, -1);
        if (fresh) it->second = length_value(b_, le.hdr_off);
        return end_by_length(b_, e.data_off, it->second, kw_.spaces);
    }
    // The stream's own endobj follows its endstream, and the length
    // object's follows its value: both are part of the pattern.
    return doc_.objs.size() + 2 <= kMaxEntries ? end_by_next_object(e, sl.ref) : -1;
}

// The length object right after the stream: the bytes endstream at e,
// then endobj, then the header "ref G obj" whose value V (no dictionary, an
// endobj after it) has the data end at data_off + V with only white-space
// before e. No entry numbered ref comes before it, so it becomes the entry
// the stream-extent pass would read. Every endstream after the data start
// is a candidate (the data may hold some, and its last byte may touch the
// keyword, as the measuring allows), within a budget.
std::int64_t Scanner::end_by_next_object(const ObjEntry& e, std::int64_t ref) {
    std::int64_t tries = 0;
    for (std::int64_t k = endstreams_.first_from(e.data_off);
         k >= 0 && lookahead_left_ > 0 && tries < kLookaheadPerStream;
         k = endstreams_.first_from(k + 1)) {
        --lookahead_left_;
        ++tries;
        const std::int64_t limit = std::min(len_, k + kLookaheadWindow);
        std::int64_t q = skip_ws(b_, k + 9, limit);
        if (!kw_at(b_, q, "endobj")) continue;
        q = skip_ws(b_, q + 6, limit);
        // "N G obj": the digits, white-space, digits, white-space, obj.
        std::int64_t r = q;
        while (r < limit && is_digit(at(r))) ++r;
        if (r == q) continue;
        std::int64_t g = r;
        while (g < limit && is_c_space(at(g))) ++g;
        const std::int64_t gen = g;
        while (g < limit && is_digit(at(g))) ++g;
        if (g == gen || gen == r) continue;
        std::int64_t p = g;
        while (p < limit && is_c_space(at(p))) ++p;
        if (p + 3 > limit || !kw_at(b_, p, "obj") || p < 2) continue;
        const auto h = header_before(b_, p);
        if (!h || h->num != ref || h->first_digit != q) continue;
        const std::int64_t body = skip_ws(b_, p + 3, limit);
        if (body >= limit || at(body) == '<') continue;
        const std::int64_t closing = search_bytes(b_, p + 3, limit, "endobj");
        if (closing < 0 || !keyword_bounded(b_, closing, 6)) continue;
        const std::int64_t end = end_by_length(b_, e.data_off, length_value(b_, q), kw_.spaces);
        if (end < 0 || kw_.spaces.skip(end) != k) continue;
        return end;
    }
    return -1;
}

void Scanner::run() {
    if (len_ <= 3) return;
    auto& objs = doc_.objs;
    std::int64_t i = 0;
    // Jump from one "obj" candidate to the next; each is tested by the
    // keyword rule in increasing order, as a byte-wise scan would.
    while (i <= len_ - 4 && objs.size() < kMaxEntries) {
        const std::int64_t p = words_.next_obj(i);
        if (p < 0 || p > len_ - 4) break;
        i = p + 1;
        if (p < 2) continue;
        const auto h = header_before(b_, p);
        if (!h || strings_.inside(p)) continue;
        ObjEntry e;
        e.num = h->num;
        e.hdr_off = h->first_digit;
        const std::int64_t body = skip_ws(b_, p + 3, len_);
        if (body < len_ && at(body) == '<') {
            e.dict_off = body;
            const std::int64_t k = stream_kw_after(b_, body, budget_);
            if (k >= 0) {
                e.stream_kw_off = k;
                e.is_stream = true;
                e.data_off = stream_data_start(b_, k);
                const std::int64_t end = sound_end(e);
                if (end >= 0) {
                    // Measured: headers inside the data would only be
                    // pruned, so the data is not searched for them.
                    e.data_end = end;
                    words_.jump_to(end);
                    e.endobj_off = words_.next_endobj(end + 1);
                    i = std::max(i, end);
                }
                push(e);
                strings_.enter(body, k);
                continue;
            }
            e.endobj_off = words_.next_endobj(body);
        } else {
            e.endobj_off = words_.next_endobj(p + 3);
        }
        if (e.endobj_off >= 0) {
            push(e);
            strings_.enter(p + 3, e.endobj_off);
        }
    }
}

}  // namespace

void scan_objects(PdfDoc& doc, ScanKeywords& kw, WalkBudget& budget) {
    // Room for one entry per 128 bytes (a list grown step by step touches
    // twice its size in fresh pages); pages reserved and never used cost
    // nothing. Denser files grow the list beyond that.
    doc.objs.reserve(static_cast<std::size_t>(std::min<std::int64_t>(doc.len / 128 + 16, 1 << 20)));
    Scanner(doc, kw, budget).run();
}

}  // namespace vellix
