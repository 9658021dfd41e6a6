// The header scan: every "N G obj" in the file image becomes an entry, and
// its body is analysed for a dictionary, a stream keyword or an endobj. The
// scan steps one byte on after each header, so headers inside strings and
// stream data are found too (the pruning pass removes the latter).
#include <algorithm>
#include <optional>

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

}  // namespace

void scan_objects(PdfDoc& doc, const ScanKeywords& kw, WalkBudget& budget) {
    const Bytes b = doc.image();
    const std::int64_t len = doc.len;
    if (len <= 3) return;
    // Nearly every object ends in one of the two keywords: room for that
    // many entries saves growing the list step by step.
    doc.objs.reserve(
        std::min(kMaxEntries, kw.endobj.positions().size() + kw.endstream.positions().size() + 16));
    std::int64_t i = 0;
    // Jump from one "obj" candidate to the next; each is tested by the
    // keyword rule in increasing order, as a byte-wise scan would.
    while (i <= len - 4 && doc.objs.size() < kMaxEntries) {
        const std::int64_t p = find_bytes(b, i, "obj");
        if (p < 0 || p > len - 4) break;
        i = p + 1;
        if (p < 2 || !kw_at(b, p, "obj")) continue;
        const auto h = header_before(b, p);
        if (!h) continue;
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
                continue;
            }
            e.endobj_off = kw.endobj.first_from(body);
        } else {
            e.endobj_off = kw.endobj.first_from(p + 3);
        }
        if (e.endobj_off >= 0) doc.objs.push_back(e);
    }
}

}  // namespace vellix
