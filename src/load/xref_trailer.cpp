// The trailer facts: the file's last startxref, the chain of cross-reference
// sections through /Prev, and the trailer dictionaries after a classic table.
// Only /Root and /Encrypt are read, each at the dictionary's own keys;
// objects are found by the scan instead. Further entries of the newest
// trailer are read here too, for the writer (trailer.h).
#include <algorithm>
#include <utility>
#include <vector>

#include "lex/byte_search.h"
#include "lex/dict.h"
#include "lex/reference.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/dict_walk.h"
#include "load/keyword_index.h"
#include "load/limits.h"
#include "load/object_text.h"
#include "load/steps.h"
#include "load/trailer.h"

namespace vellix {

namespace {

// What one trailer dictionary, or the dictionary of one object of the /Prev
// chain, says at its own keys: /Root (kept where root_num is -1 when
// first_root_wins, replacing it otherwise) and /Encrypt; returns its /Prev
// value, empty when there is none. The dictionary starts at from and is read
// no further than end.
TextSpan read_trailer_dict(PdfDoc& doc, ValueTree& tree, std::int64_t from, std::int64_t end,
                           bool first_root_wins) {
    static constexpr std::string_view kKeys[] = {"Root", "Encrypt", "Prev"};
    TextSpan v[std::size(kKeys)];
    own_entries(TextSpan{doc.image(), from, end}, kKeys, v, tree);
    if (!first_root_wins || doc.root_num == -1) {
        const std::int64_t root = referenced_number(v[0]);
        if (root >= 0) doc.root_num = root;
    }
    if (!v[1].empty()) doc.encrypted = true;
    return v[2];
}

// One object of the /Prev chain: its dictionary, up to the stream keyword
// that follows it, read for /Prev, /Root and /Encrypt. Returns the next
// chain position or -1.
std::int64_t read_chain_object(PdfDoc& doc, ValueTree& tree, std::int64_t from) {
    const Bytes b = doc.image();
    const std::int64_t len = doc.len;
    if (from >= len || b[static_cast<std::size_t>(from)] != '<') return -1;
    std::int64_t end = len;
    const std::int64_t k = stream_kw_after(b, from);
    if (k >= 0) end = k;
    // The newest section with a usable /Root wins along the chain.
    const auto prev = leading_integer(read_trailer_dict(doc, tree, from, end, true));
    return prev && *prev >= 0 && *prev < len ? *prev : -1;
}

// Every trailer keyword from x on: each dictionary runs to the next
// startxref, and no further than the next trailer keyword, so that reading
// many trailers costs their lengths once. The last usable /Root wins.
void read_trailers(PdfDoc& doc, ValueTree& tree, std::int64_t x) {
    const Bytes b = doc.image();
    const std::int64_t len = doc.len;
    // Only what stands at or after x is asked for: the bytes before the
    // table (most of the file) are not searched.
    const KeywordIndex trailers = KeywordIndex::of_keyword(b, "trailer", x);
    const KeywordIndex startxrefs = KeywordIndex::of_keyword(b, "startxref", x);
    const auto& at = trailers.positions();
    for (std::size_t i = 0; i < at.size(); ++i) {
        const std::int64_t t = at[i];
        if (t < x) continue;
        const std::int64_t w = skip_ws(b, t + 7, len);
        if (w >= len) continue;
        std::int64_t end = startxrefs.first_from(w);
        if (end < 0) end = len;
        if (i + 1 < at.size() && at[i + 1] < end) end = at[i + 1];
        if (end <= w || b[static_cast<std::size_t>(w)] != '<') continue;
        (void)read_trailer_dict(doc, tree, w, end, false);
    }
}

}  // namespace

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

bool read_trailer(PdfDoc& doc) {
    const Bytes b = doc.image();
    const std::int64_t len = doc.len;
    const std::int64_t sx = last_startxref(b);
    if (sx < 0) return false;
    std::int64_t after = sx + 9;
    std::int64_t x = parse_int_at(b, after);
    if (x < 0 || x >= len) return false;
    ValueTree tree;
    bool reached = false;  // a section of the chain was read
    for (int examined = 0; x >= 0 && x < len && examined < kMaxXrefChain;) {
        std::int64_t c = skip_ws(b, x, len);
        if (c >= len) return reached;
        if (kw_at(b, c, "xref")) {
            read_trailers(doc, tree, c + 4);
            return true;
        }
        if (!is_digit(b[static_cast<std::size_t>(c)])) return reached;
        while (c < len && is_digit(b[static_cast<std::size_t>(c)])) ++c;
        c = skip_ws(b, c, len);
        if (c < len && is_digit(b[static_cast<std::size_t>(c)])) {
            parse_int_at(b, c);
            c = skip_ws(b, c, len);
        }
        ++examined;
        if (!kw_at(b, c, "obj")) return reached;
        const std::int64_t from = skip_ws(b, c + 3, len);
        reached = true;
        x = read_chain_object(doc, tree, from);
    }
    return reached;
}

TextSpan find_trailer_entry(const PdfDoc& doc, std::string_view key) {
    const Bytes b = doc.image();
    std::int64_t best_pos = -1;
    TextSpan found;
    ValueTree tree;
    // d starts a trailer dictionary, which counts when it closes.
    const auto consider = [&](const TextSpan& d) {
        if (!tree.parse_top_level(d).ok()) return;
        const ValueView v = tree.root().get(key);
        if (v && d.from > best_pos) {
            best_pos = d.from;
            found = v.span();
        }
    };
    // Trailers lie between objects: the search passes over stream data
    // (which in an image-heavy file is nearly all of it), one gap at a time.
    std::vector<std::pair<std::int64_t, std::int64_t>> data;
    for (const ObjEntry& e : doc.objs)
        if (e.is_stream && !e.in_objstm && e.data_off >= 0 && e.data_end > e.data_off)
            data.emplace_back(e.data_off, e.data_end);
    std::sort(data.begin(), data.end());
    data.emplace_back(ssize(b), ssize(b));
    std::int64_t from = 0;
    for (const auto& [data_from, data_to] : data) {
        const Bytes gap = b.first(static_cast<std::size_t>(std::clamp(data_from, from, ssize(b))));
        for (std::int64_t at = find_kw(gap, from, "trailer"); at >= 0;
             at = find_kw(gap, at + 7, "trailer")) {
            // A keyword at the gap's end must end there in the file too.
            if (at + 7 < ssize(b) && is_alnum(b[static_cast<std::size_t>(at + 7)])) continue;
            const Token t = next_token(b, at + 7, ssize(b));
            if (t.kind == TokKind::DictOpen) consider(TextSpan{b, t.start, ssize(b)});
        }
        from = std::max(from, data_to);
    }
    for (const ObjEntry& e : doc.objs) {
        if (!e.is_stream || e.in_objstm) continue;
        // Only a dictionary whose text names /XRef can say it is one.
        const TextSpan r = dict_range(doc, e);
        if (search_bytes(r.buf, r.from, r.to, "/XRef") < 0) continue;
        const TextSpan d = stream_dict(doc, e);
        if (!d.empty() && find_own_entry(d, "Type", tree).view() == "/XRef") consider(d);
    }
    return found;
}

}  // namespace vellix
