// The decoder against the system zlib: data of many shapes compressed with
// every level and strategy must come back byte for byte, in a buffer of
// exactly the right size, and be refused with one byte less room.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "inflate/deflate_util.h"
#include "inflate/inflate.h"

namespace {

using vtest::Deflate;
using vtest::deflate_with;

// Page-description-like text: operators, coordinates, repeated phrases.
std::string content_text(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    const char* ops[] = {" m\n", " l\n", " re f\n", " Td\n", " Tf\n", " cm\n", " c\n"};
    std::string s = "BT\n";
    while (s.size() < n) {
        s += std::to_string(rng() % 612) + "." + std::to_string(rng() % 100) + " ";
        s += std::to_string(rng() % 792) + ops[rng() % 7];
        if (rng() % 5 == 0) s += "(The quick brown fox jumps over the lazy dog) Tj\n";
    }
    s.resize(n);
    return s;
}

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// Short periods (distances 2..7) and runs of every length around 258.
std::string periodic(std::size_t n) {
    std::string s;
    for (unsigned p = 1; s.size() < n; p = p % 9 + 1) {
        const std::string unit = std::string("abcdefghi").substr(0, p);
        for (unsigned k = 0; k < 300 / p + p; ++k) s += unit;
        s += static_cast<char>('0' + p);
    }
    s.resize(n);
    return s;
}

// Literal-heavy data with rare repeats: mostly long codes in dynamic blocks.
std::string skewed(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> g(0.08);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(std::min(g(rng), 255));
    return s;
}

// Decodes into a heap block of exactly cap bytes, so writing past it is
// caught by the address sanitizer.
bool decode(const std::string& z, std::uint64_t cap, std::string& out) {
    auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(cap ? cap : 1);
    std::uint64_t produced = 99;
    const bool r = vellix::inflate_decompress(reinterpret_cast<const std::uint8_t*>(z.data()),
                                              z.size(), buf.get(), cap, &produced);
    out.assign(reinterpret_cast<char*>(buf.get()), produced);
    return r;
}

void expect_round_trip(const std::string& name, const std::string& data, const std::string& z) {
    std::string out;
    ASSERT_TRUE(decode(z, data.size(), out)) << name;
    ASSERT_EQ(out.size(), data.size()) << name;
    ASSERT_TRUE(out == data) << name;
    if (!data.empty()) {
        EXPECT_FALSE(decode(z, data.size() - 1, out)) << name << ": one byte short";
        EXPECT_EQ(out.size(), 0u) << name;
    }
}

struct Shape {
    std::string name;
    std::string data;
};

std::vector<Shape> shapes() {
    return {
        {"empty", ""},
        {"one byte", "x"},
        {"content 300", content_text(300, 1)},
        {"content 40K", content_text(40000, 2)},
        {"random 70K", random_bytes(70000, 3)},
        {"periodic 50K", periodic(50000)},
        {"zeros 100K", std::string(100000, '\0')},
        {"skewed 60K", skewed(60000, 4)},
    };
}

TEST(InflateOracle, EveryLevelAndStrategy) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const auto& sh : shapes())
        for (int level = 0; level <= 9; ++level)
            for (int strategy : strategies) {
                const std::string name = sh.name + " level " + std::to_string(level) +
                                         " strategy " + std::to_string(strategy);
                expect_round_trip(name, sh.data, deflate_with(sh.data, {level, strategy}));
            }
}

// Small windows and memory levels give many short blocks; sync flushes add
// empty stored blocks between them.
TEST(InflateOracle, ManyBlocksAndFlushes) {
    const std::string data = content_text(200000, 5) + periodic(30000) + random_bytes(5000, 6);
    const Deflate cases[] = {
        {9, Z_DEFAULT_STRATEGY, 9, 1, 0},    {1, Z_DEFAULT_STRATEGY, 15, 1, 0},
        {6, Z_DEFAULT_STRATEGY, 15, 8, 777}, {6, Z_FIXED, 12, 8, 5000},
        {0, Z_DEFAULT_STRATEGY, 15, 8, 3},   {6, Z_HUFFMAN_ONLY, 15, 2, 1 << 16},
    };
    for (const auto& d : cases) {
        const std::string name =
            "level " + std::to_string(d.level) + " window " + std::to_string(d.window_bits) +
            " memlevel " + std::to_string(d.mem_level) + " flush " + std::to_string(d.flush_every);
        expect_round_trip(name, data, deflate_with(data, d));
    }
}

TEST(InflateOracle, LargeInputs) {
    std::string data;
    for (unsigned i = 0; data.size() < 6000000; ++i)
        data += i % 3 == 2 ? random_bytes(20000, i) : content_text(100000, i);
    for (int level : {1, 6, 9})
        expect_round_trip("6 MB level " + std::to_string(level), data, deflate_with(data, {level}));
}

// A stream cut at any byte: -1 while the final block is incomplete, the whole
// data once only the Adler-32 trailer is missing; and what was written before
// running out is always a prefix of the data.
TEST(InflateOracle, TruncatedAtEveryByte) {
    const Shape cases[] = {
        {"fixed", content_text(3000, 7)},
        {"dynamic", content_text(20000, 8)},
        {"stored", random_bytes(2000, 9)},
    };
    for (const auto& c : cases) {
        const std::string z = deflate_with(
            c.data, {c.name == "fixed" ? 6 : 9, c.name == "fixed" ? Z_FIXED : Z_DEFAULT_STRATEGY});
        const std::size_t deflate_end = z.size() - 4;
        std::vector<std::uint8_t> out(c.data.size());
        for (std::size_t cut = 0; cut <= z.size(); ++cut) {
            const auto r = vellix::inflate_run(reinterpret_cast<const std::uint8_t*>(z.data()), cut,
                                               out.data(), out.size());
            const std::string where = c.name + " cut at " + std::to_string(cut);
            if (cut < 2) {
                ASSERT_EQ(r.stop, vellix::InflateStop::BadHeader) << where;
                continue;
            }
            ASSERT_EQ(r.stop, cut < deflate_end ? vellix::InflateStop::InputExhausted
                                                : vellix::InflateStop::Done)
                << where;
            ASSERT_LE(r.produced, c.data.size()) << where;
            ASSERT_EQ(0, std::memcmp(out.data(), c.data.data(), r.produced)) << where;
            if (cut >= deflate_end) {
                ASSERT_EQ(r.produced, c.data.size()) << where;
            }
        }
    }
}

}  // namespace
