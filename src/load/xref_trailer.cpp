// The trailer facts: the file's last startxref, the chain of cross-reference
// sections through /Prev, and the trailer dictionaries after a classic table.
// Only /Root and /Encrypt are read; objects are found by the scan instead.
#include "lex/dict.h"
#include "lex/tokens.h"
#include "load/dict_walk.h"
#include "load/keyword_index.h"
#include "load/limits.h"
#include "load/steps.h"

namespace vellix {

namespace {

// The last "startxref" by the keyword rule. The keyword cannot overlap
// itself, so searching backwards finds what repeated forward searches would.
std::int64_t last_startxref(Bytes b) {
    static constexpr std::string_view kw = "startxref";
    const std::int64_t k = static_cast<std::int64_t>(kw.size());
    for (std::int64_t p = ssize(b) - k; p >= 0; --p) {
        if (b[static_cast<std::size_t>(p)] == 's' && kw_at(b, p, kw)) return p;
    }
    return -1;
}

// The integer after a name at slash position t ending at t + 1 + m: skip
// `gap` bytes, white-space up to the range end, then read.
std::int64_t value_after(Bytes b, std::int64_t t, std::int64_t m, std::int64_t gap,
                         std::int64_t end) {
    std::int64_t c = t + 1 + m + gap;
    if (c > end) c = end;
    c = skip_ws(b, c, end);
    return parse_int_at(b, c);
}

// One object of the /Prev chain: its search range, read for /Prev, /Root and
// /Encrypt. Returns the next chain position or -1.
std::int64_t read_chain_object(PdfDoc& doc, std::int64_t from) {
    const Bytes b = doc.image();
    const std::int64_t len = doc.len;
    std::int64_t end = len;
    if (from < len && b[static_cast<std::size_t>(from)] == '<') {
        const std::int64_t k = stream_kw_after(b, from);
        if (k >= 0) end = k;
    }
    std::int64_t next = -1;
    const std::int64_t prev = find_name(b, from, end, "Prev");
    if (prev >= 0) {
        const std::int64_t v = value_after(b, prev, 4, 0, end);
        if (v >= 0 && v < len) next = v;
    }
    const std::int64_t root = find_name(b, from, end, "Root");
    if (root >= 0 && doc.root_num == -1) {
        const std::int64_t v = value_after(b, root, 4, 1, end);
        if (v >= 0) doc.root_num = v;
    }
    if (find_name(b, from, end, "Encrypt") >= 0) doc.encrypted = true;
    return next;
}

// Every trailer keyword from x on: each dictionary runs to the next
// startxref. Ranges of successive trailers overlap, so the /Root and
// /Encrypt tokens are indexed once instead of searched per trailer.
void read_trailers(PdfDoc& doc, std::int64_t x) {
    const Bytes b = doc.image();
    const std::int64_t len = doc.len;
    // Only what stands at or after x is asked for: the bytes before the
    // table (most of the file) are not searched.
    const KeywordIndex trailers = KeywordIndex::of_keyword(b, "trailer", x);
    const KeywordIndex startxrefs = KeywordIndex::of_keyword(b, "startxref", x);
    const KeywordIndex roots = KeywordIndex::of_name(b, "Root", x);
    const KeywordIndex encrypts = KeywordIndex::of_name(b, "Encrypt", x);

    // The usable /Root values, in token order.
    std::vector<std::int64_t> root_pos, root_val;
    for (const std::int64_t t : roots.positions()) {
        if (t < x) continue;
        const std::int64_t v = value_after(b, t, 4, 1, len);
        if (v >= 0) {
            root_pos.push_back(t);
            root_val.push_back(v);
        }
    }
    std::size_t ri = 0;  // first usable /Root at or after the current w
    std::size_t ei = 0;  // first /Encrypt at or after the current w
    const auto& enc = encrypts.positions();
    for (const std::int64_t t : trailers.positions()) {
        if (t < x) continue;
        const std::int64_t w = skip_ws(b, t + 7, len);
        if (w >= len) continue;
        std::int64_t end = startxrefs.first_from(w);
        if (end < 0) end = len;
        if (end <= w || b[static_cast<std::size_t>(w)] != '<') continue;
        // w never decreases from one trailer to the next: the cursors only advance.
        while (ri < root_pos.size() && root_pos[ri] < w) ++ri;
        while (ei < enc.size() && enc[ei] < w) ++ei;
        // A value read with the range end as limit equals the one read with
        // the file's: the range ends at a keyword or the end of the file.
        if (ri < root_pos.size() && root_pos[ri] + 5 <= end) doc.root_num = root_val[ri];
        if (ei < enc.size() && enc[ei] + 8 <= end) doc.encrypted = true;
    }
}

}  // namespace

void read_trailer(PdfDoc& doc) {
    const Bytes b = doc.image();
    const std::int64_t len = doc.len;
    const std::int64_t sx = last_startxref(b);
    if (sx < 0) return;
    std::int64_t after = sx + 9;
    std::int64_t x = parse_int_at(b, after);
    if (x < 0 || x >= len) return;
    for (int examined = 0; x >= 0 && x < len && examined < kMaxXrefChain;) {
        std::int64_t c = skip_ws(b, x, len);
        if (c >= len) return;
        if (kw_at(b, c, "xref")) {
            read_trailers(doc, c + 4);
            return;
        }
        if (!is_digit(b[static_cast<std::size_t>(c)])) return;
        while (c < len && is_digit(b[static_cast<std::size_t>(c)])) ++c;
        c = skip_ws(b, c, len);
        if (c < len && is_digit(b[static_cast<std::size_t>(c)])) {
            parse_int_at(b, c);
            c = skip_ws(b, c, len);
        }
        ++examined;
        if (!kw_at(b, c, "obj")) return;
        const std::int64_t from = skip_ws(b, c + 3, len);
        x = read_chain_object(doc, from);
    }
}

}  // namespace vellix
