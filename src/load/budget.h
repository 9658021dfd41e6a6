// A count of bytes that repeated walks over the same input may still cost.
#pragma once

#include <cstdint>

#include "load/limits.h"

namespace vellix {

class WalkBudget {
  public:
    explicit WalkBudget(std::int64_t input_len)
        : left_(input_len > (INT64_MAX - kWalkFloor) / kWalkBytesPerInputByte
                    ? INT64_MAX
                    : input_len * kWalkBytesPerInputByte + kWalkFloor) {}

    // Takes n bytes; false (and nothing taken) when fewer are left.
    bool take(std::int64_t n) {
        if (n < 0 || n > left_) {
            left_ = 0;
            return false;
        }
        left_ -= n;
        return true;
    }
    std::int64_t left() const { return left_; }

  private:
    std::int64_t left_;
};

}  // namespace vellix
