// find_bytes against a plain byte-by-byte search: every start position, for
// patterns of one to ten bytes, in buffers where candidates (first and last
// byte right, middle wrong) crowd every word and the tail.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "load/keyword_index.h"

namespace {

std::int64_t naive_find(const std::vector<std::uint8_t>& b, std::int64_t from,
                        const std::string& pat) {
    const auto m = static_cast<std::int64_t>(pat.size());
    const auto n = static_cast<std::int64_t>(b.size());
    for (std::int64_t i = from < 0 ? 0 : from; m > 0 && i + m <= n; ++i) {
        if (std::equal(pat.begin(), pat.end(), b.begin() + i)) return i;
    }
    return -1;
}

TEST(FindBytes, AgreesWithAPlainSearchFromEveryPosition) {
    std::mt19937 rng(7);
    const std::string patterns[] = {"o",      "ob",  "obj",  "endobj",    "endstream",
                                    "stream", "aaa", "abab", "xyzzyxyzzy"};
    for (const std::string& pat : patterns) {
        for (const std::size_t size : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 200u}) {
            // Bytes drawn from the pattern's own letters plus one other, so
            // partial matches are everywhere; a few true matches planted.
            const std::string alphabet = pat + "q";
            std::vector<std::uint8_t> buf(size);
            for (auto& c : buf) c = static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()]);
            if (size >= pat.size() * 2) {
                std::copy(pat.begin(), pat.end(), buf.end() - static_cast<long>(pat.size()));
                std::copy(pat.begin(), pat.end(), buf.begin() + static_cast<long>(size / 3));
            }
            const vellix::Bytes b(buf.data(), buf.size());
            for (std::int64_t from = -1; from <= static_cast<std::int64_t>(size) + 1; ++from) {
                ASSERT_EQ(vellix::find_bytes(b, from, pat), naive_find(buf, from, pat))
                    << "pattern '" << pat << "', size " << size << ", from " << from;
            }
        }
    }
}

TEST(FindBytes, EmptyPatternFindsNothing) {
    const std::vector<std::uint8_t> buf = {'a', 'b'};
    EXPECT_EQ(vellix::find_bytes(vellix::Bytes(buf.data(), buf.size()), 0, ""), -1);
}

}  // namespace
