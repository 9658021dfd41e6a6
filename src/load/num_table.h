// A map from object number to a position in an object list. Dense (one slot
// per number) below a limit, hashed above it, so a tiny file that names
// object 8,000,000 costs no table of that size.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vellix {

class NumTable {
  public:
    // max_num: the largest number that will be stored; count: how many
    // entries will be stored at most.
    NumTable(std::int64_t max_num, std::size_t count);

    // Dense below dense_limit, its slots made as numbers arrive (for a table
    // filled while the numbers in use are not yet known), hashed above.
    static NumTable growing(std::int64_t dense_limit);

    // The stored position, or -1.
    std::int32_t get(std::int64_t num) const;
    void set(std::int64_t num, std::int32_t pos);
    // Stores pos only when num has no position yet.
    void set_first(std::int64_t num, std::int32_t pos) {
        if (get(num) < 0) set(num, pos);
    }

  private:
    NumTable() = default;

    std::int64_t dense_limit_ = 0;
    std::vector<std::int32_t> slots_;
    std::unordered_map<std::int64_t, std::int32_t> hashed_;
};

}  // namespace vellix
