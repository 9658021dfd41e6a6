// Dense or hashed number-to-position tables.
#include "load/num_table.h"

namespace vellix {

NumTable::NumTable(std::int64_t max_num, std::size_t count) {
    // Dense costs 4 bytes a number; worth it while numbers are at most about
    // eight times as many as the entries.
    const std::uint64_t dense_limit = 8 * static_cast<std::uint64_t>(count) + 4096;
    if (max_num >= 0 && static_cast<std::uint64_t>(max_num) < dense_limit) {
        dense_ = true;
        slots_.assign(static_cast<std::size_t>(max_num) + 1, -1);
    } else {
        hashed_.reserve(count);
    }
}

std::int32_t NumTable::get(std::int64_t num) const {
    if (num < 0) return -1;
    if (dense_) {
        return num < static_cast<std::int64_t>(slots_.size())
                   ? slots_[static_cast<std::size_t>(num)]
                   : -1;
    }
    const auto it = hashed_.find(num);
    return it == hashed_.end() ? -1 : it->second;
}

void NumTable::set(std::int64_t num, std::int32_t pos) {
    if (num < 0) return;
    if (dense_) {
        if (num < static_cast<std::int64_t>(slots_.size()))
            slots_[static_cast<std::size_t>(num)] = pos;
        return;
    }
    hashed_[num] = pos;
}

}  // namespace vellix
