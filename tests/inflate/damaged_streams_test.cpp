// Damaged streams judged by the slow bit-at-a-time model: flipped bits,
// cuts, random tails and tight output rooms must give the same stop reason,
// the same count and the same bytes. Also: concurrent first use of the fixed
// code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "inflate/deflate_util.h"
#include "inflate/inflate.h"
#include "inflate/reference_inflate.h"
#include "support/fixture.h"

namespace {

std::vector<std::uint8_t> to_vec(const std::string& s) {
    return {s.begin(), s.end()};
}

std::string sample_text(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        s += std::to_string(rng() % 1000) + " " + std::to_string(rng() % 1000) + " l\n";
        if (rng() % 4 == 0) s += "0.5 0 0 RG (page text sample) Tj\n";
        if (rng() % 9 == 0) s += std::string(rng() % 40, static_cast<char>('A' + rng() % 3));
    }
    s.resize(n);
    return s;
}

void expect_same_as_model(const std::vector<std::uint8_t>& z, std::uint64_t cap,
                          const std::string& what) {
    std::vector<std::uint8_t> out(cap);
    const auto r = vellix::inflate_run(z.data(), z.size(), out.data(), cap);
    vtest::ReferenceInflate ref(z.data(), z.size(), cap);
    const auto m = ref.run();
    ASSERT_EQ(r.stop, m.stop) << what;
    ASSERT_EQ(r.produced, m.produced) << what;
    ASSERT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.produced),
                           ref.out.begin()))
        << what;
}

TEST(InflateDamaged, AgreesWithTheBitAtATimeModel) {
    const std::string text = sample_text(6000, 1);
    std::string skew;
    std::mt19937 g(2);
    std::geometric_distribution<int> geo(0.1);
    for (int i = 0; i < 4000; ++i) skew += static_cast<char>(std::min(geo(g), 255));
    const std::vector<std::vector<std::uint8_t>> seeds = {
        to_vec(vtest::zlib_compress(text, 9)),  // dynamic blocks
        to_vec(vtest::zlib_compress(skew, 6)),  // long codes in subtables
        to_vec(vtest::zlib_compress(text.substr(0, 300), 1)),
        to_vec(vtest::zlib_compress(text, 0)),  // stored
    };
    std::mt19937 rng(12345);
    for (std::size_t si = 0; si < seeds.size(); ++si) {
        const auto& seed = seeds[si];
        for (int iter = 0; iter < 1500; ++iter) {
            std::vector<std::uint8_t> z = seed;
            const auto flips = 1 + rng() % 3;
            for (std::size_t f = 0; f < flips; ++f) {
                // Mostly in the first bytes, where the code descriptions are.
                const std::size_t span = rng() % 2 ? std::min<std::size_t>(z.size(), 80) : z.size();
                const std::size_t at = 2 + rng() % (span - 2);
                z[at] = static_cast<std::uint8_t>(z[at] ^ (1u << (rng() % 8)));
            }
            if (rng() % 3 == 0) z.resize(2 + rng() % (z.size() - 2));
            if (rng() % 5 == 0)
                for (int k = 0; k < 64; ++k) z.push_back(static_cast<std::uint8_t>(rng()));
            const std::uint64_t full = si == 3 ? text.size() : 8000;
            const std::uint64_t cap = rng() % 4 == 0 ? rng() % full : full;
            expect_same_as_model(
                z, cap, "seed " + std::to_string(si) + " iteration " + std::to_string(iter));
        }
    }
}

// Random bytes behind a valid header: mostly malformed at once, sometimes
// long runs of made-up symbols.
TEST(InflateDamaged, RandomBodies) {
    std::mt19937 rng(99);
    for (int iter = 0; iter < 3000; ++iter) {
        std::vector<std::uint8_t> z = {0x78, 0x9C};
        const std::size_t n = rng() % 200;
        for (std::size_t i = 0; i < n; ++i) z.push_back(static_cast<std::uint8_t>(rng()));
        // Steer the first block type towards fixed and dynamic codes.
        if (n > 0) z[2] = static_cast<std::uint8_t>((z[2] & ~6u) | ((1 + rng() % 2) << 1));
        expect_same_as_model(z, rng() % 2 ? 4096 : rng() % 64, "iteration " + std::to_string(iter));
    }
}

// The fixed code is static: two threads meeting their first fixed block at
// the same moment must both decode correctly.
TEST(InflateDamaged, FixedCodeFromTwoThreads) {
    const std::string data = sample_text(200000, 3);
    const std::string z = vtest::deflate_with(data, {6, Z_FIXED});
    std::latch start(2);
    bool ok[2] = {false, false};
    auto work = [&](int t) {
        std::vector<std::uint8_t> out(data.size());
        start.arrive_and_wait();
        bool all = true;
        for (int i = 0; i < 20; ++i) {
            std::uint64_t produced = 0;
            all = all &&
                  vellix::inflate_decompress(reinterpret_cast<const std::uint8_t*>(z.data()),
                                             z.size(), out.data(), out.size(), &produced) &&
                  produced == data.size() && std::memcmp(out.data(), data.data(), data.size()) == 0;
        }
        ok[t] = all;
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
}

}  // namespace
