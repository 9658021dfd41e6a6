// The fixed literal/length and distance codes of DEFLATE (RFC 1951 3.2.6) as
// lookup tables, built at compile time: read-only static data, so threads
// that meet their first fixed block together need no synchronisation.
#pragma once

#include <array>
#include <cstdint>

#include "inflate/huff_table.h"

namespace vellix::huff {

struct FixedTables {
    std::array<std::uint32_t, std::size_t{1} << kLitBits> lit{};
    std::array<std::uint32_t, std::size_t{1} << kDistBits> dist{};
    bool ok = false;
};

constexpr FixedTables make_fixed_tables() {
    FixedTables t;
    std::uint8_t lens[kMaxLitSyms] = {};
    for (unsigned s = 0; s < kMaxLitSyms; ++s)
        lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    // All 288 symbols get codes, 286 and 287 included, so the code is
    // complete; only 30 of the 32 five-bit distance codes exist.
    std::uint8_t dlens[kMaxDistSyms] = {};
    for (unsigned s = 0; s < kMaxDistSyms; ++s) dlens[s] = 5;
    t.ok = build_table<Alphabet::LitLen>(lens, kMaxLitSyms, count_lengths(lens, kMaxLitSyms),
                                         kLitBits, t.lit.data(), t.lit.size()) &&
           build_table<Alphabet::Dist>(dlens, kMaxDistSyms, count_lengths(dlens, kMaxDistSyms),
                                       kDistBits, t.dist.data(), t.dist.size());
    return t;
}

inline constexpr FixedTables kFixedTables = make_fixed_tables();
static_assert(kFixedTables.ok, "the fixed codes fit their main tables");

}  // namespace vellix::huff
