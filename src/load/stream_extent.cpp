// Where each stream's data ends: by its /Length (direct, or the integer held
// by the object it references) when "endstream" follows there, else just
// before the first endstream keyword after its data start.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

#include "lex/dict.h"
#include "lex/tokens.h"
#include "load/num_table.h"
#include "load/steps.h"

namespace vellix {

namespace {

// End of the run of "C" white-space that starts at c. Runs already walked are
// remembered, so many streams whose lengths point into one long run of
// white-space walk it once.
class SpaceRuns {
  public:
    explicit SpaceRuns(Bytes b) : b_(b) {}

    std::int64_t skip(std::int64_t c) {
        const std::int64_t len = ssize(b_);
        auto it = runs_.upper_bound(c);
        if (it != runs_.begin()) {
            const auto prev = std::prev(it);
            if (c < prev->second) return prev->second;
        }
        std::int64_t e = c;
        while (e < len && is_c_space(b_[static_cast<std::size_t>(e)])) {
            ++e;
            // Joined an earlier run: it continues to that run's end.
            if (it != runs_.end() && e == it->first) {
                e = it->second;
                runs_.erase(it);
                break;
            }
        }
        if (e > c) runs_[c] = e;
        return e;
    }

  private:
    Bytes b_;
    std::map<std::int64_t, std::int64_t> runs_;  // start -> end of walked runs
};

// The integer a length object holds: "N G obj <value>".
std::int64_t length_value(Bytes b, const ObjEntry& e) {
    const std::int64_t len = ssize(b);
    std::int64_t c = e.hdr_off;
    parse_int_at(b, c);
    c = skip_ws(b, c, len);
    if (c < len && is_digit(b[static_cast<std::size_t>(c)])) {
        parse_int_at(b, c);
        c = skip_ws(b, c, len);
    }
    if (kw_at(b, c, "obj")) c = skip_ws(b, c + 3, len);
    return parse_int_at(b, c);
}

// data_end from the byte before the first endstream after the data start:
// without the one end-of-line that precedes the keyword.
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

}  // namespace

void measure_streams(PdfDoc& doc, const ScanKeywords& kw) {
    const Bytes b = doc.image();
    const std::int64_t len = doc.len;
    auto& objs = doc.objs;

    // The first entry per number in scan order, for indirect lengths.
    std::int64_t max_num = 0;
    for (const ObjEntry& e : objs) max_num = std::max(max_num, e.num);
    NumTable first(max_num, objs.size());
    for (std::size_t i = 0; i < objs.size(); ++i) {
        first.set_first(objs[i].num, static_cast<std::int32_t>(i));
    }
    // Each length object is read once however many streams name it.
    std::map<std::int32_t, std::int64_t> values;
    SpaceRuns spaces(b);

    for (ObjEntry& e : objs) {
        if (!e.is_stream) continue;
        std::int64_t direct = -1, ref = -1;
        parse_length(b, e.dict_off, e.stream_kw_off, direct, ref);
        std::int64_t length = -1;
        if (direct >= 0) {
            length = direct;
        } else if (ref >= 0) {
            const std::int32_t at = first.get(ref);
            if (at < 0 || objs[static_cast<std::size_t>(at)].is_stream) continue;
            auto [it, fresh] = values.try_emplace(at, -1);
            if (fresh) it->second = length_value(b, objs[static_cast<std::size_t>(at)]);
            length = it->second;
        }
        if (length < 0) continue;

        std::int64_t end = -1;
        if (length < len - e.data_off) {
            const std::int64_t c = e.data_off + length;
            const std::int64_t k = spaces.skip(c);
            if (k + 9 <= len && std::memcmp(b.data() + k, "endstream", 9) == 0) end = c;
        }
        if (end < 0) end = end_before_endstream(b, e, kw.endstream.first_from(e.data_off + 1));
        e.data_end = end;
        e.endobj_off = kw.endobj.first_from(end + 1);
    }
}

}  // namespace vellix
