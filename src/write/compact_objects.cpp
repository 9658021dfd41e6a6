// The compacting pass over an assembled image. It walks the objects in file
// order, so each stream moves down over the gaps the packed objects leave
// behind and no second image is ever built.
#include "write/compact_objects.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "base/format_number.h"
#include "lex/ref_scan.h"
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
    Span body;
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

std::optional<ObjectText> read_object(Bytes b, std::int64_t num, std::int64_t from,
                                      std::int64_t to) {
    const std::string head = fmt_ld(num) + " 0 obj";
    const auto head_len = static_cast<std::int64_t>(head.size());
    if (to - from < head_len || as_view(b, from, from + head_len) != head) return std::nullopt;
    const std::int64_t start = from + head_len;
    std::int64_t end = trim_end(b, start, to);
    if (!ends_with(b, start, end, "endobj")) return std::nullopt;
    end = trim_end(b, start, end - 6);
    std::int64_t first = start;
    while (first < end && is_pdf_ws(b[static_cast<std::size_t>(first)])) ++first;
    ObjectText t;
    t.body = Span{first, end};
    if (first == end) return std::nullopt;  // the assembler writes null, never nothing
    const Span value = value_at(b, first, end);
    const Token after = value.found() ? next_token(b, value.end, end) : Token{};
    const bool stream_after = value.found() && as_view(b, after.start, after.end) == "stream";
    t.packable = !stream_after && !ends_with(b, first, end, "endstream");
    return t;
}

}  // namespace

Compacted compact_objects(ByteBuf& out, const std::vector<std::int64_t>& offsets,
                          std::string_view trailer_entries) {
    if (out.data() == nullptr || out.failed()) return Compacted::Lost;
    std::vector<Placed> order;
    order.reserve(offsets.size());
    for (std::size_t n = 1; n < offsets.size(); ++n) {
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

    const auto end = static_cast<std::int64_t>(out.len());
    std::vector<XrefEntry> xref(offsets.size());
    xref[0].kind = XrefEntry::Kind::Free;
    // Packed values are copied out before anything moves over them; the
    // object streams are written apart and appended after the last stream.
    ByteBuf streams;
    ObjectStreamWriter packer(static_cast<std::int64_t>(offsets.size()), streams, xref);
    std::uint8_t* base = out.data();
    std::int64_t write = order.empty() ? end : order.front().off;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::int64_t from = order[i].off;
        const std::int64_t to = i + 1 < order.size() ? order[i + 1].off : end;
        const Bytes image(base, static_cast<std::size_t>(end));
        const auto text = read_object(image, order[i].num, from, to);
        if (!text) return Compacted::Gap;
        const auto num = static_cast<std::size_t>(order[i].num);
        const auto body_len = static_cast<std::size_t>(text->body.end - text->body.start);
        if (text->packable && body_len <= kObjStmMemberMax) {
            packer.add(order[i].num,
                       image.subspan(static_cast<std::size_t>(text->body.start), body_len));
            continue;
        }
        if (write != from)
            std::memmove(base + write, base + from, static_cast<std::size_t>(to - from));
        xref[num] = {XrefEntry::Kind::InFile, static_cast<std::uint64_t>(write), 0};
        write += to - from;
    }
    if (!packer.finish()) return Compacted::Lost;
    out.set_len(static_cast<std::uint64_t>(write));

    // Object stream positions were counted from the start of their own buffer.
    for (std::size_t n = offsets.size(); n < xref.size(); ++n)
        xref[n].where += static_cast<std::uint64_t>(write);
    if (streams.len() > 0) out.append(streams.data(), streams.len());
    const std::int64_t self = packer.next_num();
    xref.resize(static_cast<std::size_t>(self) + 1);
    xref[static_cast<std::size_t>(self)] = {XrefEntry::Kind::InFile, out.len(), 0};
    if (out.failed() || !append_xref_stream(xref, self, trailer_entries, out))
        return Compacted::Lost;
    return Compacted::Ok;
}

}  // namespace vellix
