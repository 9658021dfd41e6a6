// Reading the cross-reference chain: from the last startxref, each section
// (a classic table and its trailer, with the /XRefStm stream of a hybrid
// file, or a cross-reference stream) and then the section its /Prev names,
// until one has no /Prev. A number takes the entry of the newest section
// that lists it; a free entry hides every older one.
#include "load/xref_chain.h"

#include <algorithm>
#include <unordered_set>

#include "base/bytebuf.h"
#include "lex/dict.h"
#include "lex/reference.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/decoded_stream.h"
#include "load/limits.h"
#include "load/object_text.h"
#include "load/steps.h"

namespace vellix {

namespace {

using Kind = XrefSlot::Kind;

struct Numbered {
    std::int64_t num;
    XrefSlot entry;
};
using Section = std::vector<Numbered>;

// The digits of b[from, to) as a number, or -1 when one is no digit.
std::int64_t fixed_digits(Bytes b, std::size_t from, std::size_t to) {
    std::int64_t v = 0;
    for (std::size_t i = from; i < to; ++i) {
        const std::uint8_t d = b[i];
        if (d < '0' || d > '9') return -1;
        v = v * 10 + (d - '0');
    }
    return v;
}

// A classic table entry: "offset gen n" (in use) or "... f" (free).
bool read_table_entry(Bytes b, std::int64_t& c, std::int64_t& off, std::int64_t& gen,
                      bool& in_use) {
    // Most tables are written in the fixed form "oooooooooo ggggg n": read
    // it as such, to the same values as the free form below.
    const std::int64_t at = skip_ws(b, c, ssize(b));
    if (at >= 0 && ssize(b) - at >= 18) {
        const auto i = static_cast<std::size_t>(at);
        const std::uint8_t kind = b[i + 17];
        if (b[i + 10] == ' ' && b[i + 16] == ' ' && (kind == 'n' || kind == 'f')) {
            off = fixed_digits(b, i, i + 10);
            gen = fixed_digits(b, i + 11, i + 16);
            if (off >= 0 && gen >= 0) {
                in_use = kind == 'n';
                c = at + 18;
                return true;
            }
        }
    }
    off = parse_int_at(b, c);
    gen = parse_int_at(b, c);
    if (off < 0 || gen < 0) return false;
    c = skip_ws(b, c, ssize(b));
    if (c >= ssize(b)) return false;
    const std::uint8_t kind = b[static_cast<std::size_t>(c)];
    if (kind != 'n' && kind != 'f') return false;
    in_use = kind == 'n';
    ++c;
    return true;
}

// The PNG predictors of a cross-reference stream (one byte per pixel):
// rows of 1 + columns bytes, each led by its filter type. Nothing for an
// unknown filter type.
std::optional<std::vector<std::uint8_t>> unpredict_png(Bytes in, std::int64_t columns) {
    const auto cols = static_cast<std::size_t>(columns);
    const std::size_t row = cols + 1;
    std::vector<std::uint8_t> out;
    out.reserve(in.size() / row * cols);
    std::vector<std::uint8_t> prev(cols, 0), cur(cols, 0);
    for (std::size_t r = 0; r + row <= in.size(); r += row) {
        const std::uint8_t type = in[r];
        for (std::size_t j = 0; j < cols; ++j) {
            const int x = in[r + 1 + j];
            const int a = j > 0 ? cur[j - 1] : 0;
            const int up = prev[j];
            const int c = j > 0 ? prev[j - 1] : 0;
            int v = 0;
            switch (type) {
                case 0:
                    v = x;
                    break;
                case 1:
                    v = x + a;
                    break;
                case 2:
                    v = x + up;
                    break;
                case 3:
                    v = x + (a + up) / 2;
                    break;
                case 4: {
                    const int p = a + up - c;
                    const int pa = p > a ? p - a : a - p;
                    const int pb = p > up ? p - up : up - p;
                    const int pc = p > c ? p - c : c - p;
                    v = x + (pa <= pb && pa <= pc ? a : pb <= pc ? up : c);
                    break;
                }
                default:
                    return std::nullopt;
            }
            cur[j] = static_cast<std::uint8_t>(v & 0xFF);
        }
        out.insert(out.end(), cur.begin(), cur.end());
        std::swap(prev, cur);
    }
    return out;
}

// An integer of a direct value, or nothing.
std::optional<std::int64_t> integer_of(const ValueView& v) {
    return v.is(ValueKind::Integer) ? v.integer() : std::nullopt;
}

class ChainReader {
  public:
    explicit ChainReader(const PdfDoc& doc)
        : doc_(doc), b_(doc.image()), objects_(b_), chain_(ssize(b_)) {}

    std::optional<XrefChain> run();

  private:
    // A section at c; prev gets its /Prev, when it has one.
    bool table(std::int64_t c, std::optional<std::int64_t>& prev);
    bool stream_section(std::int64_t c, Section& out, std::optional<std::int64_t>& prev,
                        bool newest_facts);
    bool stream_entries(const ObjEntry& e, const TextSpan* v, Section& out);
    void note_facts(const TextSpan& root, const TextSpan& encrypt);
    // Adds the entries of numbers no newer section listed; false past the
    // limit of entries.
    [[nodiscard]] bool apply(const Section& s);
    // The same for one entry.
    [[nodiscard]] bool add(std::int64_t num, const XrefSlot& entry);
    void make_room(std::size_t more);

    const PdfDoc& doc_;
    Bytes b_;
    ObjectReader objects_;
    XrefChain chain_;
    ValueTree tree_;
};

void ChainReader::note_facts(const TextSpan& root, const TextSpan& encrypt) {
    if (chain_.root == -1) {
        const std::int64_t r = referenced_number(root);
        if (r >= 0) chain_.root = r;
    }
    if (!encrypt.empty()) chain_.encrypted = true;
}

void ChainReader::make_room(std::size_t more) {
    auto& slots = chain_.slots;
    // Room grows by doubling at least, so that many small subsections cost
    // no copy each.
    if (slots.capacity() - slots.size() < more)
        slots.reserve(std::max(slots.size() + more, 2 * slots.capacity()));
}

bool ChainReader::add(std::int64_t num, const XrefSlot& entry) {
    if (chain_.index.get(num) >= 0) return true;
    auto& slots = chain_.slots;
    if (slots.size() >= kMaxEntries) return false;
    chain_.index.set(num, static_cast<std::int32_t>(slots.size()));
    slots.emplace_back(num, entry);
    return true;
}

bool ChainReader::apply(const Section& s) {
    make_room(s.size());
    for (const Numbered& n : s)
        if (!add(n.num, n.entry)) return false;
    return true;
}

bool ChainReader::table(std::int64_t c, std::optional<std::int64_t>& prev) {
    const std::int64_t len = ssize(b_);
    // The entries in use are added as they are read: they come first, and
    // a table that fails to read leaves no chain at all.
    Section freed;
    for (;;) {
        c = skip_ws(b_, c, len);
        if (c >= len) return false;
        if (kw_at(b_, c, "trailer")) break;
        const std::int64_t start = parse_int_at(b_, c);
        const std::int64_t count = parse_int_at(b_, c);
        // Every entry takes at least six bytes ("0 0 n ").
        if (start < 0 || count < 0 || count > (len - c) / 6 + 1) return false;
        make_room(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            std::int64_t off = 0, gen = 0;
            bool used = false;
            if (!read_table_entry(b_, c, off, gen, used)) return false;
            const std::int64_t num = start + i;
            if (num < 1 || num > kMaxObjNum) continue;
            XrefSlot e;
            e.kind = used ? Kind::InFile : Kind::Free;
            e.offset = off;
            e.gen = gen;
            if (!used) {
                freed.push_back({num, e});
            } else if (!add(num, e)) {
                return false;
            }
        }
    }
    const std::int64_t w = skip_ws(b_, c + 7, len);
    if (w >= len || b_[static_cast<std::size_t>(w)] != '<') return false;
    const std::int64_t end = dict_end_at(b_, w);
    if (end < 0) return false;
    static constexpr std::string_view kKeys[] = {"Prev", "XRefStm", "Root", "Encrypt"};
    TextSpan v[std::size(kKeys)];
    own_entries(TextSpan{b_, w, end}, kKeys, v, tree_);
    if (chain_.trailer.empty()) chain_.trailer = TextSpan{b_, w, end};
    note_facts(v[2], v[3]);
    // A hybrid file: the stream lists what the table leaves out (the
    // members of object streams, which the table may list as free).
    Section hidden;
    if (!v[1].empty()) {
        const auto xs = leading_integer(v[1]);
        std::optional<std::int64_t> ignored;
        if (!xs || *xs < 0 || *xs >= len) return false;
        if (!stream_section(skip_ws(b_, *xs, len), hidden, ignored, false)) return false;
    }
    if (!apply(hidden) || !apply(freed)) return false;
    if (!v[0].empty()) {
        prev = leading_integer(v[0]);
        if (!prev) return false;
    }
    return true;
}

bool ChainReader::stream_section(std::int64_t c, Section& out, std::optional<std::int64_t>& prev,
                                 bool newest_facts) {
    std::int64_t q = c;
    const std::int64_t num = parse_int_at(b_, q);
    if (num < 1) return false;
    const auto e = objects_.at(c, num, {});
    if (!e || !e->is_stream) return false;
    static constexpr std::string_view kKeys[] = {"Type", "W",       "Index",       "Size",  "Prev",
                                                 "Root", "Encrypt", "DecodeParms", "Filter"};
    TextSpan v[std::size(kKeys)];
    own_entries(TextSpan{b_, e->dict_off, e->stream_kw_off}, kKeys, v, tree_);
    if (v[0].view() != "/XRef") return false;
    if (!stream_entries(*e, v, out)) return false;
    chain_.streams.emplace_back(num, e->hdr_off);
    if (newest_facts) {
        if (chain_.trailer.empty()) chain_.trailer = TextSpan{b_, e->dict_off, e->stream_kw_off};
        note_facts(v[5], v[6]);
    }
    if (!v[4].empty()) {
        prev = leading_integer(v[4]);
        if (!prev) return false;
    }
    return true;
}

// The entries of a cross-reference stream whose dictionary values are v
// (in the order of stream_section's keys).
bool ChainReader::stream_entries(const ObjEntry& e, const TextSpan* v, Section& out) {
    ValueTree t;
    std::int64_t w[3] = {0, 0, 0};
    if (!t.parse(v[1]).ok() || !t.root().is_array() || t.root().size() != 3) return false;
    for (std::int64_t i = 0; i < 3; ++i) {
        const auto n = integer_of(t.root().at(i));
        if (!n || *n < 0 || *n > kMaxXrefFieldWidth) return false;
        w[i] = *n;
    }
    const std::int64_t width = w[0] + w[1] + w[2];
    if (width == 0) return false;
    const auto size = leading_integer(v[3]);
    if (!size || *size < 0) return false;
    std::vector<std::int64_t> ranges;
    if (v[2].empty()) {
        ranges = {0, *size};
    } else {
        ValueTree it;
        if (!it.parse(v[2]).ok() || !it.root().is_array() || it.root().size() % 2 != 0)
            return false;
        for (const ValueView n : it.root().items()) {
            const auto x = integer_of(n);
            if (!x || *x < 0) return false;
            ranges.push_back(*x);
        }
    }
    // Only deflated or stored data is read.
    if (!v[8].empty()) {
        ValueTree f;
        if (!f.parse(v[8]).ok()) return false;
        const ValueView filter = f.root();
        const bool flate =
            filter.is_name("FlateDecode") ||
            (filter.is_array() && filter.size() == 1 && filter.at(0).is_name("FlateDecode"));
        if (!flate) return false;
    }
    ByteBuf buf;
    const auto stored = decoded_stream(doc_, e, buf);
    Bytes data = stored.value_or(Bytes());
    if (!stored && e.data_end > e.data_off) return false;
    std::optional<std::vector<std::uint8_t>> unpredicted;
    if (!v[7].empty()) {
        ValueTree p;
        if (!p.parse(v[7]).ok()) return false;
        ValueView parms = p.root();
        if (parms.is_array()) parms = parms.at(0);
        const auto predictor = parms.is_dict() ? integer_of(parms.get("Predictor")) : std::nullopt;
        if (predictor && *predictor >= 10) {
            const auto columns = parms.get("Columns") ? integer_of(parms.get("Columns"))
                                                      : std::optional<std::int64_t>(1);
            const auto colors = parms.get("Colors") ? integer_of(parms.get("Colors"))
                                                    : std::optional<std::int64_t>(1);
            const auto bits = parms.get("BitsPerComponent")
                                  ? integer_of(parms.get("BitsPerComponent"))
                                  : std::optional<std::int64_t>(8);
            if (!columns || *columns < 1 || *columns > 64 || colors != 1 || bits != 8) return false;
            unpredicted = unpredict_png(data, *columns);
            if (!unpredicted) return false;
            data = Bytes(unpredicted->data(), unpredicted->size());
        } else if (predictor && *predictor != 1) {
            return false;
        }
    }
    const auto field = [&](std::size_t at, std::int64_t n) {
        std::uint64_t x = 0;
        for (std::int64_t k = 0; k < n; ++k) x = (x << 8) | data[at + static_cast<std::size_t>(k)];
        return x;
    };
    std::size_t pos = 0;
    for (std::size_t r = 0; r + 1 < ranges.size(); r += 2) {
        const std::int64_t start = ranges[r], count = ranges[r + 1];
        if (count > static_cast<std::int64_t>(data.size() / static_cast<std::size_t>(width)))
            return false;
        out.reserve(out.size() + static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            if (pos + static_cast<std::size_t>(width) > data.size()) return false;
            const std::uint64_t type = w[0] == 0 ? 1 : field(pos, w[0]);
            const std::uint64_t f2 = field(pos + static_cast<std::size_t>(w[0]), w[1]);
            const std::uint64_t f3 = field(pos + static_cast<std::size_t>(w[0] + w[1]), w[2]);
            pos += static_cast<std::size_t>(width);
            const std::int64_t num = start + i;
            if (num < 1 || num > kMaxObjNum || f2 > static_cast<std::uint64_t>(INT64_MAX / 2))
                continue;
            XrefSlot x;
            if (type == 0) {
                x.kind = Kind::Free;
                x.gen = static_cast<std::int64_t>(f3);
            } else if (type == 1) {
                x.kind = Kind::InFile;
                x.offset = static_cast<std::int64_t>(f2);
                x.gen = static_cast<std::int64_t>(f3);
            } else if (type == 2) {
                x.kind = Kind::InStream;
                x.stream = static_cast<std::int64_t>(f2);
                x.index = static_cast<std::int64_t>(std::min<std::uint64_t>(f3, INT64_MAX / 2));
            } else {
                continue;  // a type of a later version: a null reference
            }
            out.push_back({num, x});
        }
    }
    return true;
}

std::optional<XrefChain> ChainReader::run() {
    const std::int64_t len = ssize(b_);
    const std::int64_t sx = last_startxref(b_);
    if (sx < 0) return std::nullopt;
    std::int64_t after = sx + 9;
    std::int64_t x = parse_int_at(b_, after);
    if (x < 0 || x >= len) return std::nullopt;
    std::unordered_set<std::int64_t> seen;
    for (;;) {
        if (!seen.insert(x).second) {
            chain_.looped = true;
            break;
        }
        if (++chain_.sections > kMaxXrefSections) return std::nullopt;
        const std::int64_t c = skip_ws(b_, x, len);
        if (c >= len) return std::nullopt;
        std::optional<std::int64_t> prev;
        if (kw_at(b_, c, "xref")) {
            if (!table(c + 4, prev)) return std::nullopt;
        } else if (is_digit(b_[static_cast<std::size_t>(c)])) {
            Section s;
            if (!stream_section(c, s, prev, true) || !apply(s)) return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (!prev) break;
        if (*prev < 0 || *prev >= len) return std::nullopt;
        x = *prev;
    }
    return std::move(chain_);
}

}  // namespace

XrefChain::XrefChain(std::int64_t file_len)
    : index(NumTable::growing(std::min<std::int64_t>(file_len / 4 + 4096, kMaxObjNum + 1))) {}

std::optional<XrefChain> read_xref_chain(const PdfDoc& doc) {
    return ChainReader(doc).run();
}

}  // namespace vellix
