// The compacting pass over an assembled image. It walks the objects in file
// order and copies out what it packs; the output then drops those objects,
// so the file objects move up (or, as slices, stay where they lie) and no
// second image is ever built.
#include "write/compact_objects.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "base/format_number.h"
#include "lex/span.h"
#include "lex/token.h"
#include "write/object_stream_writer.h"
#include "write/xref_stream.h"

namespace vellix {
namespace {

struct Placed {
    std::int64_t off = 0;
    std::int64_t num = 0;
};

// The text of the object at [from, to): "N 0 obj body endobj", where body
// is a value (with whatever tokens a copied value carried after it) or a
// stream. Copied text may be damaged (a string that never closes), so the
// body runs to the last endobj, and anything that may be a stream stays a
// file object: only a body that is surely not one is packed.
struct ObjectText {
    TextSpan body;
    bool packable = false;
};

std::int64_t trim_end(Bytes b, std::int64_t from, std::int64_t end) {
    while (end > from && is_pdf_ws(b[static_cast<std::size_t>(end - 1)])) --end;
    return end;
}

bool ends_with(Bytes b, std::int64_t from, std::int64_t end, std::string_view word) {
    const auto n = static_cast<std::int64_t>(word.size());
    return end - n >= from && as_view(b, end - n, end) == word;
}

// "N 0 obj", written into a caller's buffer: one per object of the file.
class ObjectHead {
  public:
    explicit ObjectHead(std::int64_t num) {
        len_ = put_ld(text_, num);
        for (const char c : std::string_view(" 0 obj")) text_[len_++] = c;
    }
    std::string_view view() const { return std::string_view(text_, len_); }

  private:
    char text_[kNumberMax + 8];
    std::size_t len_ = 0;
};

// Whether body holds a literal or hex string (or may: a comment holding a
// parenthesis counts, which only keeps an object in the file).
bool holds_string(Bytes body) {
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '(') return true;
        if (body[i] != '<') continue;
        if (i + 1 < body.size() && body[i + 1] == '<') {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// b is the whole text of object num.
std::optional<ObjectText> read_object(Bytes b, std::int64_t num, const CompactRules& rules) {
    const ObjectHead object_head(num);
    const std::string_view head = object_head.view();
    const auto head_len = static_cast<std::int64_t>(head.size());
    const std::int64_t to = ssize(b);
    if (to < head_len || as_view(b, 0, head_len) != head) return std::nullopt;
    const std::int64_t start = head_len;
    std::int64_t end = trim_end(b, start, to);
    if (!ends_with(b, start, end, "endobj")) return std::nullopt;
    end = trim_end(b, start, end - 6);
    std::int64_t first = start;
    while (first < end && is_pdf_ws(b[static_cast<std::size_t>(first)])) ++first;
    ObjectText t;
    t.body = TextSpan{b, first, end};
    if (first == end) return std::nullopt;  // the assembler writes null, never nothing
    // Every stream the writers make ends with endstream; the word anywhere
    // (in a string, say) only keeps an object in the file, which is always right.
    t.packable = as_view(b, first, end).find("stream") == std::string_view::npos &&
                 (rules.pack_strings || !holds_string(t.body.bytes()));
    return t;
}

}  // namespace

bool will_pack(Bytes text, std::int64_t num, const CompactRules& rules) {
    const auto t = read_object(text, num, rules);
    return t && t->packable && static_cast<std::size_t>(t->body.size()) <= kObjStmMemberMax;
}

Compacted compact_objects(OutputImage& out, const std::vector<std::int64_t>& offsets,
                          std::string_view trailer_entries, const CompactRules& rules) {
    if (out.failed()) return Compacted::Lost;
    std::vector<Placed> order;
    order.reserve(offsets.size());
    std::vector<XrefEntry> xref(offsets.size());
    // The free entries form a list from object 0 on, in number order, each
    // naming the next and the last naming 0; their generation is 0.
    xref[0].kind = XrefEntry::Kind::Free;
    std::size_t last_free = 0;
    for (std::size_t n = 1; n < offsets.size(); ++n) {
        if (offsets[n] == kUnusedNumber) {
            xref[n].kind = XrefEntry::Kind::Free;
            xref[last_free].where = n;
            last_free = n;
            continue;
        }
        if (offsets[n] < 0 || static_cast<std::uint64_t>(offsets[n]) >= out.len())
            return Compacted::Gap;
        order.push_back({offsets[n], static_cast<std::int64_t>(n)});
    }
    // The assembler writes in number order but for a few; sorting keeps the
    // pass right whatever the order.
    if (!std::is_sorted(order.begin(), order.end(),
                        [](const Placed& a, const Placed& b) { return a.off < b.off; }))
        std::sort(order.begin(), order.end(),
                  [](const Placed& a, const Placed& b) { return a.off < b.off; });

    const std::uint64_t end = out.len();
    // Packed values are copied out before the output drops their objects;
    // the object streams are written apart and appended after the last
    // file object.
    ByteBuf streams;
    ObjectStreamWriter packer(static_cast<std::int64_t>(offsets.size()), streams, xref,
                              rules.sealer);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> dropped;
    std::uint64_t dropped_len = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto from = static_cast<std::uint64_t>(order[i].off);
        const std::uint64_t to =
            i + 1 < order.size() ? static_cast<std::uint64_t>(order[i + 1].off) : end;
        const std::int64_t num = order[i].num;
        // An object with a slice inside is a stream whose data stays where it
        // lies; its header is the assembler's, in the buffer.
        const Bytes text = out.run_at(from, to);
        const bool file_object = rules.file_objects &&
                                 static_cast<std::size_t>(num) < rules.file_objects->size() &&
                                 (*rules.file_objects)[static_cast<std::size_t>(num)] != 0;
        if (text.empty() || file_object) {
            const ObjectHead object_head(num);
            const std::string_view head = object_head.view();
            const Bytes h = out.run_at(from, from + head.size());
            if (to - from < head.size() || h.empty() || as_view(h, 0, ssize(h)) != head)
                return Compacted::Gap;
        } else {
            const auto t = read_object(text, num, rules);
            if (!t) return Compacted::Gap;
            if (t->packable && static_cast<std::size_t>(t->body.size()) <= kObjStmMemberMax) {
                packer.add(num, t->body.bytes());
                if (!dropped.empty() && dropped.back().second == from) {
                    dropped.back().second = to;
                } else {
                    dropped.emplace_back(from, to);
                }
                dropped_len += to - from;
                continue;
            }
        }
        xref[static_cast<std::size_t>(num)] = {XrefEntry::Kind::InFile, from - dropped_len, 0};
    }
    if (!packer.finish()) return Compacted::Lost;
    out.drop(dropped);

    // Object stream positions were counted from the start of their own buffer.
    for (std::size_t n = offsets.size(); n < xref.size(); ++n) xref[n].where += out.len();
    if (streams.len() > 0) out.append(streams.data(), streams.len());
    const std::int64_t self = packer.next_num();
    xref.resize(static_cast<std::size_t>(self) + 1);
    xref[static_cast<std::size_t>(self)] = {XrefEntry::Kind::InFile, out.len(), 0};
    ByteBuf tail;
    if (out.failed() || !append_xref_stream(xref, self, trailer_entries, tail))
        return Compacted::Lost;
    out.append(tail.data(), tail.len());
    return out.failed() ? Compacted::Lost : Compacted::Ok;
}

}  // namespace vellix
