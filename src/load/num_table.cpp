// Dense or hashed number-to-position tables.
#include "load/num_table.h"

#include <algorithm>

namespace vellix {

NumTable::NumTable(std::int64_t max_num, std::size_t count) {
    // Dense costs 4 bytes a number; worth it while numbers are at most about
    // eight times as many as the entries.
    const std::uint64_t dense_limit = 8 * static_cast<std::uint64_t>(count) + 4096;
    if (max_num >= 0 && static_cast<std::uint64_t>(max_num) < dense_limit) {
        dense_limit_ = max_num + 1;
        slots_.assign(static_cast<std::size_t>(max_num) + 1, -1);
    } else {
        hashed_.reserve(count);
    }
}

NumTable NumTable::growing(std::int64_t dense_limit) {
    NumTable t;
    t.dense_limit_ = std::max<std::int64_t>(dense_limit, 0);
    return t;
}

std::int32_t NumTable::get(std::int64_t num) const {
    if (num < 0) return -1;
    if (num < dense_limit_) {
        return num < static_cast<std::int64_t>(slots_.size())
                   ? slots_[static_cast<std::size_t>(num)]
                   : -1;
    }
    const auto it = hashed_.find(num);
    return it == hashed_.end() ? -1 : it->second;
}

void NumTable::set(std::int64_t num, std::int32_t pos) {
    if (num < 0) return;
    if (num < dense_limit_) {
        const auto n = static_cast<std::size_t>(num);
        if (n >= slots_.size()) slots_.resize(std::max(n + 1, slots_.size() * 2), -1);
        slots_[n] = pos;
        return;
    }
    hashed_[num] = pos;
}

}  // namespace vellix
