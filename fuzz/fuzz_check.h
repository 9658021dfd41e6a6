// Invariant checks inside fuzz targets: a broken invariant is a finding, so it
// aborts loudly (libFuzzer keeps the input) instead of being counted.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace vfuzz {

inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

}  // namespace vfuzz
