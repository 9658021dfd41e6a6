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
        // In scan order the starts nearly always increase already.
        const auto by_start = [](const Range& a, const Range& b) { return a.first < b.first; };
        if (!std::is_sorted(ranges_.begin(), ranges_.end(), by_start)) {
            std::sort(ranges_.begin(), ranges_.end(), by_start);
        }
        max_end_.reserve(ranges_.size());
        std::int64_t m = -1;
        for (const Range& r : ranges_) {
            m = std::max(m, r.second);
            max_end_.push_back(m);
        }
    }

    // True when some range starts at or before off and ends after it. The
    // ranges that start at or before off are counted from those of the last
    // question when off has not decreased (entries come in scan order).
    bool covers(std::int64_t off) {
        if (off < last_off_) {
            const auto it =
                std::upper_bound(ranges_.begin(), ranges_.end(), off,
                                 [](std::int64_t v, const Range& r) { return v < r.first; });
            upto_ = static_cast<std::size_t>(it - ranges_.begin());
        } else {
            while (upto_ < ranges_.size() && ranges_[upto_].first <= off) ++upto_;
        }
        last_off_ = off;
        return upto_ > 0 && max_end_[upto_ - 1] > off;
    }

  private:
    std::vector<Range> ranges_;
    std::vector<std::int64_t> max_end_;
    std::int64_t last_off_ = -1;
    std::size_t upto_ = 0;  // ranges starting at or before last_off_
};

}  // namespace

std::vector<std::int64_t> prune_objects(PdfDoc& doc) {
    auto& objs = doc.objs;
    std::vector<std::int64_t> unended;
    // Built once, before anything is removed: the ranges of streams removed
    // below still hide the headers inside their data.
    DataRanges data(objs);
    std::size_t i = 0;
    while (i < objs.size()) {
        const ObjEntry& e = objs[i];
        const bool covered = data.covers(e.hdr_off);
        const bool drop = (e.is_stream && e.endobj_off == -1) || covered;
        if (!drop) {
            ++i;
            continue;
        }
        if (!covered) unended.push_back(e.num);
        // The last entry fills the hole and is examined next: later steps
        // choose among duplicates by this order.
        objs[i] = objs.back();
        objs.pop_back();
    }
    return unended;
}

}  // namespace vellix
