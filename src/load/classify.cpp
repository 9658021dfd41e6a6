// obj_type and obj_rotate_own: what an object's own dictionary says it is,
// and its own /Rotate.
#include "load/classify.h"

#include <cstring>

#include "lex/dict.h"
#include "lex/tokens.h"
#include "load/object_text.h"

namespace vellix {

ObjType obj_type(const PdfDoc& doc, const ObjEntry& e) {
    const TextSpan r = dict_range(doc, e);
    if (r.empty()) return ObjType::Other;
    const auto at = [&](std::int64_t i) { return r.buf[static_cast<std::size_t>(i)]; };
    // The first search counts nesting from the dictionary's start; each later
    // one counts afresh from just past the previous /Type.
    for (std::int64_t t = find_name_top(r.buf, r.from, r.to); t >= 0;
         t = find_name_top(r.buf, t + 1, r.to)) {
        const std::int64_t c = skip_ws(r.buf, t + 5, r.to);
        if (c + 5 > r.to || std::memcmp(r.buf.data() + c, "/Page", 5) != 0) continue;
        const std::int64_t a = c + 5;
        if (a == r.to || !is_alnum(at(a))) return ObjType::Page;
        if (at(a) != 's') return ObjType::Other;
        return a + 1 == r.to || !is_alnum(at(a + 1)) ? ObjType::Pages : ObjType::Other;
    }
    return ObjType::Other;
}

std::optional<std::int64_t> obj_rotate_own(const PdfDoc& doc, const ObjEntry& e) {
    const TextSpan r = dict_range(doc, e);
    if (r.empty()) return std::nullopt;
    const std::int64_t t = find_name(r.buf, r.from, r.to, "Rotate");
    if (t < 0) return std::nullopt;
    const Bytes in_range = r.buf.first(static_cast<std::size_t>(r.to));
    std::int64_t c = skip_ws(in_range, t + 7, r.to);
    const std::int64_t start = c;
    const std::int64_t v = parse_int_at(in_range, c);
    if (c == start) return std::nullopt;  // no integer there
    if (v < 0 && v % 90 != 0) return std::nullopt;
    return ((v % 360) + 360) % 360;
}

}  // namespace vellix
