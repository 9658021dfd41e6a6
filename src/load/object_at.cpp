// Reading one object at a known offset, as the object scan reads the objects
// it finds: the same body analysis, the same data extents, the same endobj.
#include "load/object_at.h"

#include <algorithm>

#include "lex/tokens.h"
#include "load/dict_walk.h"
#include "load/limits.h"

namespace vellix {

namespace {

struct HeaderParts {
    std::int64_t first_digit;
    std::int64_t obj_kw;
};

// The header "num G obj" at off (white-space slack allowed). Between the
// parts the "C" locale's white-space counts, as for the scan's headers.
std::optional<HeaderParts> header_parts(Bytes b, std::int64_t off, std::int64_t num) {
    const std::int64_t len = ssize(b);
    const auto at = [&](std::int64_t i) { return b[static_cast<std::size_t>(i)]; };
    if (off < 0 || off >= len) return std::nullopt;
    std::int64_t p = off;
    while (p < len && p - off < kXrefOffsetSlack && is_pdf_ws(at(p))) ++p;
    if (p >= len || !is_digit(at(p))) return std::nullopt;
    if (p > 0 && is_alnum(at(p - 1))) return std::nullopt;
    const std::int64_t first = p;
    std::int64_t value = 0;
    int significant = 0;
    for (; p < len && is_digit(at(p)); ++p) {
        const int d = at(p) - '0';
        if (significant > 0 || d != 0) ++significant;
        if (significant > kMaxHeaderDigits) return std::nullopt;
        value = value * 10 + d;
    }
    if (value != num || num < 1) return std::nullopt;
    if (p >= len || !is_c_space(at(p))) return std::nullopt;
    while (p < len && is_c_space(at(p))) ++p;
    if (p >= len || !is_digit(at(p))) return std::nullopt;
    int gen_digits = 0;
    for (; p < len && is_digit(at(p)); ++p) {
        if (++gen_digits > kMaxHeaderDigits) return std::nullopt;
    }
    while (p < len && is_c_space(at(p))) ++p;
    if (!kw_at(b, p, "obj")) return std::nullopt;
    return HeaderParts{first, p};
}

}  // namespace

std::int64_t ObjectReader::last_endobj_before(std::int64_t from, std::int64_t to) const {
    for (std::int64_t p = std::min(to, ssize(b_)) - 6; p >= from; --p) {
        if (b_[static_cast<std::size_t>(p)] == 'e' && kw_at(b_, p, "endobj")) return p;
    }
    return -1;
}

std::int64_t header_at(Bytes b, std::int64_t off, std::int64_t num) {
    const auto h = header_parts(b, off, num);
    return h ? h->first_digit : -1;
}

std::optional<ObjEntry> ObjectReader::at(std::int64_t off, std::int64_t num,
                                         const LengthOf& length_of, std::int64_t next) {
    const auto h = header_parts(b_, off, num);
    if (!h) return std::nullopt;
    const std::int64_t len = ssize(b_);
    ObjEntry e;
    e.num = num;
    e.hdr_off = h->first_digit;
    const std::int64_t p = h->obj_kw;
    const std::int64_t body = skip_ws(b_, p + 3, len);
    if (body < len && b_[static_cast<std::size_t>(body)] == '<') {
        e.dict_off = body;
        const std::int64_t k = stream_kw_after(b_, body, budget_);
        if (k >= 0) {
            e.stream_kw_off = k;
            e.is_stream = true;
            e.data_off = stream_data_start(b_, k);
            const StreamLength sl = stream_length(b_, e);
            std::int64_t length = sl.direct;
            if (length < 0 && sl.ref >= 0 && length_of) length = length_of(sl.ref);
            std::int64_t end = end_by_length(b_, e.data_off, length, spaces_);
            if (end >= 0) {
                e.data_end = end;
                e.endobj_off = endobj_.first_from(end + 1);
            } else {
                e.data_end = end_before_endstream(b_, e, endstream_.first_from(e.data_off + 1));
                e.endobj_off = endobj_.first_from(e.data_end + 1);
                if (next > e.data_off && (e.endobj_off < 0 || e.endobj_off >= next)) {
                    const std::int64_t closing = last_endobj_before(e.data_off, next);
                    if (closing < 0) return std::nullopt;
                    e.data_end = std::max(e.data_off, end_before_endstream(b_, e, closing));
                    e.endobj_off = closing;
                }
            }
            if (e.endobj_off < 0) return std::nullopt;
            return e;
        }
        e.endobj_off = endobj_.first_from(body);
    } else {
        e.endobj_off = endobj_.first_from(p + 3);
    }
    if (e.endobj_off < 0) return std::nullopt;
    return e;
}

}  // namespace vellix
