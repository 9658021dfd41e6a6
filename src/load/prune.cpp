// The pruning pass: streams that could not be measured or have no endobj go,
// and so does every header that lies inside some stream's data (compressed
// bytes that happen to spell "N G obj").
#include <algorithm>
#include <utility>
#include <vector>

#include "load/steps.h"

namespace vellix {

namespace {

using Range = std::pair<std::int64_t, std::int64_t>;  // data start, data end

// Stream data ranges sorted by start, with the largest end among the first j.
class DataRanges {
  public:
    explicit DataRanges(const std::vector<ObjEntry>& objs) {
        for (const ObjEntry& e : objs) {
            if (e.is_stream && e.data_off >= 0 && e.data_off < e.data_end) {
                ranges_.emplace_back(e.data_off, e.data_end);
            }
        }
        std::sort(ranges_.begin(), ranges_.end(),
                  [](const Range& a, const Range& b) { return a.first < b.first; });
        max_end_.reserve(ranges_.size());
        std::int64_t m = -1;
        for (const Range& r : ranges_) {
            m = std::max(m, r.second);
            max_end_.push_back(m);
        }
    }

    // True when some range starts at or before off and ends after it.
    bool covers(std::int64_t off) const {
        const auto it =
            std::upper_bound(ranges_.begin(), ranges_.end(), off,
                             [](std::int64_t v, const Range& r) { return v < r.first; });
        if (it == ranges_.begin()) return false;
        return max_end_[static_cast<std::size_t>(it - ranges_.begin()) - 1] > off;
    }

  private:
    std::vector<Range> ranges_;
    std::vector<std::int64_t> max_end_;
};

}  // namespace

void prune_objects(PdfDoc& doc) {
    auto& objs = doc.objs;
    // Built once, before anything is removed: the ranges of streams removed
    // below still hide the headers inside their data.
    const DataRanges data(objs);
    std::size_t i = 0;
    while (i < objs.size()) {
        const ObjEntry& e = objs[i];
        const bool drop = (e.is_stream && e.endobj_off == -1) || data.covers(e.hdr_off);
        if (!drop) {
            ++i;
            continue;
        }
        // The last entry fills the hole and is examined next: later steps
        // choose among duplicates by this order.
        objs[i] = objs.back();
        objs.pop_back();
    }
}

}  // namespace vellix
