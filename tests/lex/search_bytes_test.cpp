// search_bytes and find_name against plain byte-by-byte searches, with the
// end of the range inside the buffer, so a hit that would run past it must
// not be reported; buffers are made of the pattern's own bytes so that
// partial matches crowd every word.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lex/byte_search.h"
#include "lex/tokens.h"

namespace {

std::vector<std::uint8_t> crowded(std::mt19937& rng, const std::string& alphabet, std::size_t n) {
    std::vector<std::uint8_t> buf(n);
    for (auto& c : buf) c = static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()]);
    return buf;
}

TEST(SearchBytes, StopsAtTheRangeEnd) {
    std::mt19937 rng(11);
    for (const std::string pat : {"ab", "obj", "endstream"}) {
        const auto buf = crowded(rng, pat + "x", 90);
        const vellix::Bytes b(buf.data(), buf.size());
        for (std::int64_t to = 0; to <= 95; to += 7) {
            for (std::int64_t from = 0; from <= to; ++from) {
                std::int64_t want = -1;
                for (std::int64_t i = from;
                     i + static_cast<std::int64_t>(pat.size()) <= std::min<std::int64_t>(to, 90);
                     ++i) {
                    if (std::equal(pat.begin(), pat.end(), buf.begin() + i)) {
                        want = i;
                        break;
                    }
                }
                ASSERT_EQ(vellix::search_bytes(b, from, to, pat), want)
                    << pat << " in [" << from << ", " << to << ")";
            }
        }
    }
}

// The token rule: a slash, the name's bytes, then the range end or a byte
// that does not continue a name.
std::int64_t slow_find_name(const std::vector<std::uint8_t>& b, std::int64_t from, std::int64_t to,
                            const std::string& name) {
    const auto m = static_cast<std::int64_t>(name.size());
    const std::int64_t w = std::min<std::int64_t>(to, static_cast<std::int64_t>(b.size()));
    for (std::int64_t p = std::max<std::int64_t>(from, 0); p + 1 + m <= w; ++p) {
        if (b[static_cast<std::size_t>(p)] != '/' ||
            !std::equal(name.begin(), name.end(), b.begin() + p + 1))
            continue;
        if (p + 1 + m == w || !vellix::continues_name(b[static_cast<std::size_t>(p + 1 + m)]))
            return p;
    }
    return -1;
}

TEST(FindName, AgreesWithTheTokenRuleEverywhere) {
    std::mt19937 rng(5);
    for (const std::string name : {"N", "Type", "MediaBox", "Kids"}) {
        // Slashes, the name's letters, a byte that continues names and one
        // that does not.
        const auto buf = crowded(rng, "/" + name + "_ ", 120);
        for (std::int64_t to = 0; to <= 125; to += 5) {
            for (std::int64_t from = -1; from <= to; ++from) {
                ASSERT_EQ(vellix::find_name(vellix::Bytes(buf.data(), buf.size()), from, to, name),
                          slow_find_name(buf, from, to, name))
                    << name << " in [" << from << ", " << to << ")";
            }
        }
    }
}

}  // namespace
