// Where each stream's data ends: by its /Length (direct, or the integer held
// by the object it references) when "endstream" follows there, else just
// before the first endstream keyword after its data start.
#include "load/stream_extent.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "lex/dict.h"
#include "lex/tokens.h"
#include "load/limits.h"
#include "load/steps.h"

namespace vellix {

namespace {

// Runs shorter than this are walked again when asked for again: remembering
// them would cost more than the walk.
constexpr std::int64_t kShortRun = 64;

}  // namespace

std::int64_t stream_data_start(Bytes b, std::int64_t k) {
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

std::int64_t end_before_endstream(Bytes b, const ObjEntry& e, std::int64_t at) {
    if (at < 0) return ssize(b);
    const std::uint8_t before = b[static_cast<std::size_t>(at - 1)];
    if (before == '\n') {
        if (at - 1 > e.data_off && b[static_cast<std::size_t>(at - 2)] == '\r') return at - 2;
        return at - 1;
    }
    if (before == '\r') return at - 1;
    return at;
}

std::int64_t SpaceRuns::skip(std::int64_t c) {
    const std::int64_t len = ssize(b_);
    const auto space = [&](std::int64_t i) { return is_c_space(b_[static_cast<std::size_t>(i)]); };
    std::int64_t e = c;
    const std::int64_t short_end = std::min(len, c + kShortRun);
    while (e < short_end && space(e)) ++e;
    if (e < short_end || e >= len) return e;
    // A long run: every remembered run ends where its maximal run of
    // white-space ends, so one that holds c answers for it.
    auto it = runs_.upper_bound(c);
    if (it != runs_.begin()) {
        const auto prev = std::prev(it);
        if (c < prev->second) return prev->second;
    }
    while (e < len && space(e)) {
        ++e;
        if (it != runs_.end() && e >= it->first) {
            e = std::max(e, it->second);
            break;
        }
    }
    runs_[c] = e;
    return e;
}

FirstEntries::FirstEntries(std::int64_t file_len)
    : table_(NumTable::growing(std::min<std::int64_t>(file_len / 4 + 4096, kMaxObjNum + 1))) {}

StreamLength stream_length(Bytes b, const ObjEntry& e) {
    StreamLength l;
    parse_length(b, e.dict_off, e.stream_kw_off, l.direct, l.ref);
    return l;
}

std::int64_t length_value(Bytes b, std::int64_t hdr_off) {
    const std::int64_t len = ssize(b);
    std::int64_t c = hdr_off;
    parse_int_at(b, c);
    c = skip_ws(b, c, len);
    if (c < len && is_digit(b[static_cast<std::size_t>(c)])) {
        parse_int_at(b, c);
        c = skip_ws(b, c, len);
    }
    if (kw_at(b, c, "obj")) c = skip_ws(b, c + 3, len);
    return parse_int_at(b, c);
}

std::int64_t end_by_length(Bytes b, std::int64_t data_off, std::int64_t length, SpaceRuns& spaces) {
    const std::int64_t len = ssize(b);
    if (length < 0 || length >= len - data_off) return -1;
    const std::int64_t c = data_off + length;
    const std::int64_t k = spaces.skip(c);
    return k + 9 <= len && std::memcmp(b.data() + k, "endstream", 9) == 0 ? c : -1;
}

void measure_streams(PdfDoc& doc, ScanKeywords& kw) {
    const Bytes b = doc.image();
    auto& objs = doc.objs;
    // Each length object is read once however many streams name it.
    auto& values = kw.length_values;
    for (ObjEntry& e : objs) {
        // Streams the scan measured (and jumped over) already have their end.
        if (!e.is_stream || e.data_end >= 0) continue;
        const StreamLength sl = stream_length(b, e);
        std::int64_t length = -1;
        if (sl.direct >= 0) {
            length = sl.direct;
        } else if (sl.ref >= 0) {
            const std::int32_t at = kw.first.get(sl.ref);
            if (at < 0 || objs[static_cast<std::size_t>(at)].is_stream) continue;
            auto [it, fresh] = values.try_emplace(at, -1);
            if (fresh) it->second = length_value(b, objs[static_cast<std::size_t>(at)].hdr_off);
            length = it->second;
        }
        if (length < 0) continue;

        std::int64_t end = end_by_length(b, e.data_off, length, kw.spaces);
        if (end < 0) {
            end = end_before_endstream(b, e, kw.endstream.get().first_from(e.data_off + 1));
        }
        e.data_end = end;
        e.endobj_off = kw.endobj.get().first_from(end + 1);
    }
}

}  // namespace vellix
