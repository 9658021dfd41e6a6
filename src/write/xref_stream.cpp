// Encoding the cross-reference stream of a compact file.
#include "write/xref_stream.h"

#include "base/format_number.h"
#include "write/flate_writer.h"

namespace vellix {
namespace {

// Turns a table of entries indexed by object number into a compressed cross-reference stream.
// plan_xref runs first, because its field widths and runs fix the shape of the rows;
// append_xref_stream then packs the rows with the helpers here, compresses them and writes the
// object, startxref and the end marker. The rows and the /Index text are built in the same loop
// over the runs, so their order agrees.
int bytes_for(std::uint64_t v) {
    int n = 1;  // a field of width 0 would mean "default", which the rows never rely on
    while (n < 8 && (v >> (8 * n)) != 0) ++n;
    // 255 needs 1 byte and 256 needs 2. The n < 8 test also ends the loop before a shift by 64
    // bits, which is undefined.
    return n;
}

std::uint64_t type_of(XrefEntry::Kind k) {
    switch (k) {
        case XrefEntry::Kind::InFile:
            return 1;
        case XrefEntry::Kind::InStream:
            return 2;
        // Absent numbers get no row, since plan_xref leaves them out of the runs; the case is here
        // to complete the switch.
        case XrefEntry::Kind::Free:
        case XrefEntry::Kind::Absent:
            break;
    }
    return 0;
}

// Object 0 heads the free list with the largest generation, as in a table.
std::uint64_t third_field(const XrefEntry& e, std::int64_t num, int width) {
    if (e.kind != XrefEntry::Kind::Free || num != 0) return e.index;
    // Shifting a 64-bit 1 by 64 is undefined, so width 8 has its own case. Width 1 gives 255,
    // width 2 gives 65535.
    return width >= 8 ? UINT64_MAX : (std::uint64_t{1} << (8 * width)) - 1;
}

void put_field(std::string& rows, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) rows.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

XrefLayout plan_xref(const std::vector<XrefEntry>& entries) {
    XrefLayout out;
    std::uint64_t max_where = 0, max_index = 0;
    std::int64_t run_start = -1;
    // Goes one step past the last entry so that a run reaching the end is closed too. With 0, 1
    // and 3 present and 2 absent, the runs are (0, 2) and (3, 1).
    for (std::size_t i = 0; i <= entries.size(); ++i) {
        const bool present = i < entries.size() && entries[i].kind != XrefEntry::Kind::Absent;
        const auto num = static_cast<std::int64_t>(i);
        if (present) {
            if (run_start < 0) run_start = num;
            const XrefEntry& e = entries[i];
            if (e.where > max_where) max_where = e.where;
            if (e.kind != XrefEntry::Kind::Free && e.index > max_index) max_index = e.index;
        } else if (run_start >= 0) {
            out.subsections.emplace_back(run_start, num - run_start);
            run_start = -1;
        }
    }
    // Generations are 0 and the free head's is written as all ones, so the
    // third field needs only what the indexes need.
    out.widths = {1, bytes_for(max_where), bytes_for(max_index)};
    return out;
}

bool append_xref_stream(const std::vector<XrefEntry>& entries, std::int64_t self,
                        std::string_view trailer_entries, ByteBuf& out) {
    const XrefLayout layout = plan_xref(entries);
    std::string rows;
    rows.reserve(entries.size() *
                 static_cast<std::size_t>(layout.widths[0] + layout.widths[1] + layout.widths[2]));
    std::string index;
    for (const auto& [first, count] : layout.subsections) {
        if (!index.empty()) index += ' ';
        index += fmt_ld(first) + " " + fmt_ld(count);
        for (std::int64_t n = first; n < first + count; ++n) {
            const XrefEntry& e = entries[static_cast<std::size_t>(n)];
            put_field(rows, type_of(e.kind), layout.widths[0]);
            put_field(rows, e.where, layout.widths[1]);
            put_field(rows, third_field(e, n, layout.widths[2]), layout.widths[2]);
        }
    }
    ByteBuf packed;
    // Compression comes before the first append: /Length needs the packed size, and a failure here
    // leaves out untouched.
    if (!deflate_parts({as_bytes(rows)}, packed, Effort::Fast)) return false;

    const auto self_at = entries[static_cast<std::size_t>(self)].where;
    std::string head = fmt_ld(self) + " 0 obj\n<< /Type /XRef /Size " +
                       fmt_ld(static_cast<std::int64_t>(entries.size())) + " /W [" +
                       fmt_ld(layout.widths[0]) + " " + fmt_ld(layout.widths[1]) + " " +
                       fmt_ld(layout.widths[2]) + "] /Index [" + index + "]" +
                       std::string(trailer_entries) + " /Filter /FlateDecode /Length " +
                       fmt_ld(static_cast<std::int64_t>(packed.len())) + " >>\nstream\n";
    out.append(head);
    out.append(packed.data(), packed.len());
    out.append("\nendstream\nendobj\nstartxref\n");
    out.append(fmt_ld(static_cast<std::int64_t>(self_at)));
    out.append("\n%%EOF\n");
    // The appends above go unchecked; one test at the end covers them.
    return !out.failed();
}

}  // namespace vellix
