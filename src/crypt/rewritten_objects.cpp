// Table rows of 20 bytes, ending in CR LF.
#include "crypt/rewritten_objects.h"

#include <algorithm>

#include "lex/tokens.h"

namespace vellix {
namespace {

// Reads the header of an indirect object and lays out the table that locates the written ones. The
// result of table_size is meant as the row count for xref_table_text, which uses padded to fill
// its columns with leading zeros, as in 0000000017 for offset 17.
std::string padded(std::int64_t v, std::size_t width) {
    std::string s = std::to_string(v);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

}  // namespace

std::optional<ObjectHeader> read_object_header(Bytes b, std::int64_t hdr) {
    ObjectHeader h;
    std::int64_t p = hdr;
    h.num = parse_int_at(b, p);
    h.gen = parse_int_at(b, p);
    // The upper bound also keeps the generation within the five digits of a table row.
    if (h.num < 0 || h.gen < 0 || h.gen > 65535) return std::nullopt;
    p = skip_ws(b, p, ssize(b));
    if (!kw_at(b, p, "obj")) return std::nullopt;
    h.body = p + 3;
    return h;
}

std::int64_t table_size(const std::vector<WrittenObject>& objects, std::int64_t least) {
    std::int64_t size = least;
    // Objects 3 and 7 with least 5 give 8, because row 0 counts too.
    for (const WrittenObject& o : objects) size = std::max(size, o.num + 1);
    return size;
}

std::string xref_table_text(const std::vector<WrittenObject>& objects, std::int64_t size) {
    std::vector<const WrittenObject*> rows(static_cast<std::size_t>(size), nullptr);
    // Numbers outside the table are skipped, and a later object replaces an earlier one with the
    // same number.
    for (const WrittenObject& o : objects)
        if (o.num >= 0 && o.num < size) rows[static_cast<std::size_t>(o.num)] = &o;
    std::string s = "xref\n0 " + std::to_string(size) + "\n";
    for (const WrittenObject* o : rows) {
        if (!o)
            s += "0000000000 65535 f\r\n";
        else
            s += padded(o->offset, 10) + " " + padded(o->gen, 5) + " n\r\n";
    }
    return s;
}

}  // namespace vellix
