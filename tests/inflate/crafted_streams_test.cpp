// Hand-made streams, one per corner of the format: header refusals, stored
// blocks, code descriptions, symbols and distances that are not allowed, and
// the difference between malformed data (keep what came before) and an input
// or output that ends too soon (nothing usable).
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "inflate/bit_writer.h"
#include "inflate/inflate.h"
#include "inflate/reference_inflate.h"

namespace {

using vellix::InflateStop;
using vtest::BitWriter;

const unsigned kPreOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Code-length codes: lengths 0..15 only, four bits each; or with the run
// symbols 16 (2 bits), 17 and 18 (3 bits) and lengths in five bits.
std::vector<unsigned> pre_plain() {
    std::vector<unsigned> p(19, 4);
    p[16] = p[17] = p[18] = 0;
    return p;
}
std::vector<unsigned> pre_runs() {
    std::vector<unsigned> p(19, 5);
    p[16] = 2;
    p[17] = p[18] = 3;
    return p;
}

// A dynamic block header sending all 19 code-length code lengths.
void dyn_header(BitWriter& w, unsigned nlen, unsigned ndist, const std::vector<unsigned>& pre) {
    w.bits(nlen - 257, 5).bits(ndist - 1, 5).bits(15, 4);
    for (unsigned s : kPreOrder) w.bits(pre[s], 3);
}

// Sends symbols of a code given by its lengths.
struct Coder {
    std::vector<unsigned> lens;
    std::vector<std::uint32_t> codes;
    explicit Coder(std::vector<unsigned> l)
        : lens(std::move(l)), codes(vtest::canonical_codes(lens)) {}
    void put(BitWriter& w, unsigned sym) const { w.code(codes[sym], lens[sym]); }
};

// A whole dynamic block description: every length sent as a plain symbol.
void dyn_codes(BitWriter& w, const std::vector<unsigned>& lit, const std::vector<unsigned>& dist) {
    dyn_header(w, static_cast<unsigned>(lit.size()), static_cast<unsigned>(dist.size()),
               pre_plain());
    const Coder pre(pre_plain());
    for (unsigned l : lit) pre.put(w, l);
    for (unsigned l : dist) pre.put(w, l);
}

// Literal/length lengths: 'a' and 'b' 2 bits, 256 2 bits, 257 (length 3) 2
// bits; everything else without a code.
std::vector<unsigned> lit_ab() {
    std::vector<unsigned> l(258, 0);
    l['a'] = l['b'] = l[256] = l[257] = 2;
    return l;
}

// A first, non-final stored block holding "ab", so later damage shows
// whether the bytes before it are kept.
BitWriter after_ab() {
    BitWriter w;
    w.block(false, 0).raw({2, 0, 0xFD, 0xFF, 'a', 'b'});
    return w;
}

// After "ab", a final dynamic block with the codes of lengths lit and dist.
BitWriter dynamic_after_ab(const std::vector<unsigned>& lit, const std::vector<unsigned>& dist) {
    BitWriter w = after_ab();
    w.block(true, 2);
    dyn_codes(w, lit, dist);
    return w;
}

// The same with the code of lit_ab(), then its symbols syms.
BitWriter ab_symbols(const std::vector<unsigned>& dist, std::initializer_list<unsigned> syms) {
    BitWriter w = dynamic_after_ab(lit_ab(), dist);
    const Coder lit(lit_ab());
    for (const unsigned sym : syms) lit.put(w, sym);
    return w;
}

struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>()> stream;
    InflateStop stop;
    std::string out;  // bytes produced (for -1 results: what was written, unchecked if "*")
    std::uint64_t cap = 1000;
};

std::vector<Case> cases() {
    return {
        {"empty input", [] { return std::vector<std::uint8_t>{}; }, InflateStop::BadHeader, ""},
        {"one byte", [] { return std::vector<std::uint8_t>{0x78}; }, InflateStop::BadHeader, ""},
        {"method 9",
         [] {
             return std::vector<std::uint8_t>{0x79, 0x9C, 3, 0};
         },
         InflateStop::BadHeader, ""},
        {"preset dictionary",
         [] {
             return std::vector<std::uint8_t>{0x78, 0xBC, 3, 0};
         },
         InflateStop::BadHeader, ""},
        {"header only",
         [] {
             return std::vector<std::uint8_t>{0x78, 0x9C};
         },
         InflateStop::InputExhausted, ""},
        {"wrong check value, window and level bits ignored",
         [] { return std::vector<std::uint8_t>{0xF8, 0x00, 1, 1, 0, 0xFE, 0xFF, 'z'}; },
         InflateStop::Done, "z"},
        {"empty final stored block",
         [] {
             return BitWriter().block(true, 0).raw({0, 0, 0xFF, 0xFF}).bytes();
         },
         InflateStop::Done, ""},
        {"bad Adler-32 and trailing bytes ignored",
         [] {
             return BitWriter()
                 .block(true, 0)
                 .raw({2, 0, 0xFD, 0xFF, 'h', 'i', 1, 2, 3, 4, 'j'})
                 .bytes();
         },
         InflateStop::Done, "hi"},
        {"stored header cut after LEN",
         [] {
             return BitWriter().block(true, 0).raw({5, 0}).bytes();
         },
         InflateStop::InputExhausted, ""},
        {"stored data cut",
         [] {
             return BitWriter().block(true, 0).raw({5, 0, 0xFA, 0xFF, 1, 2, 3}).bytes();
         },
         InflateStop::InputExhausted, ""},
        // Two of the five bytes would fit, but a stored block goes whole or not at all.
        {"stored block larger than the room left",
         [] {
             return after_ab().block(true, 0).raw({5, 0, 0xFA, 0xFF, 1, 2, 3, 4, 5}).bytes();
         },
         InflateStop::OutputFull, "*", 4},
        {"NLEN not the complement of LEN",
         [] {
             return after_ab().block(true, 0).raw({5, 0, 0xFA, 0xFE, 1, 2, 3, 4, 5}).bytes();
         },
         InflateStop::Malformed, "ab"},
        {"block type 3 after a block", [] { return after_ab().block(true, 3).bytes(); },
         InflateStop::Malformed, "ab"},
        // 3 header bits + 8 for 'a'; the 5 padding bits cannot hold the 7-bit end code.
        {"input ends inside a fixed block",
         [] { return BitWriter().block(true, 1).fixed_sym('a').bytes(); },
         InflateStop::InputExhausted, "a"},
        {"no final block", [] { return after_ab().bytes(); }, InflateStop::InputExhausted, "ab"},
        {"HLIT 30: 287 literal/length codes",
         [] {
             auto w = after_ab().block(true, 2);
             w.bits(30, 5).bits(0, 5).bits(0, 4).bits(0, 16);
             return w.bytes();
         },
         InflateStop::Malformed, "ab"},
        {"HDIST 30: 31 distance codes",
         [] {
             auto w = after_ab().block(true, 2);
             w.bits(0, 5).bits(30, 5).bits(0, 4).bits(0, 16);
             return w.bytes();
         },
         InflateStop::Malformed, "ab"},
        {"HLIT 30 with the count fields cut",
         [] {
             auto w = after_ab().block(true, 2);
             w.bits(30, 5);
             return w.bytes();
         },
         InflateStop::InputExhausted, "ab"},
        // Code lengths for 16, 17, 18, 0: only symbol 0 has a (1-bit) code.
        {"incomplete code-length code",
         [] {
             auto w = after_ab().block(true, 2);
             w.bits(0, 5).bits(0, 5).bits(0, 4).bits(0, 9).bits(1, 3).bits(0, 16);
             return w.bytes();
         },
         InflateStop::Malformed, "ab"},
        {"over-subscribed code-length code",
         [] {
             auto w = after_ab().block(true, 2);
             w.bits(0, 5).bits(0, 5).bits(0, 4).bits(1, 3).bits(1, 3).bits(1, 3).bits(1, 3).bits(
                 0, 16);
             return w.bytes();
         },
         InflateStop::Malformed, "ab"},
        // No code-length codes at all is accepted; the first length then
        // fails to decode once the 15 bits of the longest code are read.
        {"empty code-length code",
         [] {
             auto w = after_ab().block(true, 2);
             w.bits(0, 5).bits(0, 5).bits(0, 4).bits(0, 12).bits(0xFFFF, 16);
             return w.bytes();
         },
         InflateStop::Malformed, "ab"},
        {"empty code-length code, input ends before 15 bits",
         [] {
             auto w = after_ab().block(true, 2);
             w.bits(0, 5).bits(0, 5).bits(0, 4).bits(0, 12).bits(0x3FF, 10);
             return w.bytes();
         },
         InflateStop::InputExhausted, "ab"},
        {"repeat code 16 without a previous length",
         [] {
             auto w = after_ab().block(true, 2);
             dyn_header(w, 257, 1, pre_runs());
             Coder(pre_runs()).put(w, 16);
             w.bits(0, 16);
             return w.bytes();
         },
         InflateStop::Malformed, "ab"},
        {"length run past nlen + ndist",
         [] {
             auto w = after_ab().block(true, 2);
             dyn_header(w, 257, 1, pre_runs());
             const Coder pre(pre_runs());
             pre.put(w, 18);
             w.bits(127, 7);  // 138 zeros
             pre.put(w, 18);
             w.bits(116, 7);  // 127 more: 265 > 258
             w.bits(0, 16);
             return w.bytes();
         },
         InflateStop::Malformed, "ab"},
        // Lengths 0..254 none, 255 one bit, then "repeat 3 times" gives 256
        // and both distance codes one bit each.
        {"length run crossing into the distance lengths",
         [] {
             auto w = after_ab().block(true, 2);
             dyn_header(w, 257, 2, pre_runs());
             const Coder pre(pre_runs());
             pre.put(w, 18);
             w.bits(127, 7);  // 138 zeros
             pre.put(w, 18);
             w.bits(106, 7);  // 117 zeros: 0..254
             pre.put(w, 1);   // 255
             pre.put(w, 16);
             w.bits(0, 2);             // 256, distance 0, distance 1
             w.code(0, 1).code(1, 1);  // literal 255, end of block
             return w.bytes();
         },
         InflateStop::Done, "ab\xFF"},
        {"no code for end of block",
         [] {
             std::vector<unsigned> lit(257, 0);
             lit['a'] = lit['b'] = 1;
             return dynamic_after_ab(lit, {1}).bits(0, 16).bytes();
         },
         InflateStop::Malformed, "ab"},
        {"incomplete literal/length code of two codes",
         [] {
             std::vector<unsigned> lit(257, 0);
             lit['a'] = 1;
             lit[256] = 2;
             return dynamic_after_ab(lit, {1}).bits(0, 16).bytes();
         },
         InflateStop::Malformed, "ab"},
        {"over-subscribed literal/length code",
         [] {
             std::vector<unsigned> lit(257, 0);
             lit['a'] = lit['b'] = lit[256] = 1;
             return dynamic_after_ab(lit, {1}).bits(0, 16).bytes();
         },
         InflateStop::Malformed, "ab"},
        {"incomplete distance code of two codes",
         [] {
             return dynamic_after_ab(lit_ab(), {1, 2}).bits(0, 16).bytes();
         },
         InflateStop::Malformed, "ab"},
        // A lone 1-bit distance code is accepted: "ab" + 'a' + copy of 3 at distance 1.
        {"single one-bit distance code",
         [] {
             auto w = ab_symbols({1}, {'a', 257});
             w.code(0, 1);
             Coder(lit_ab()).put(w, 256);
             return w.bytes();
         },
         InflateStop::Done, "abaaaa"},
        {"unused half of a one-bit distance code",
         [] {
             return ab_symbols({1}, {'a', 257}).code(1, 1).bits(0, 16).bytes();
         },
         InflateStop::Malformed, "aba"},
        {"unused half of a one-bit distance code, input ends before 15 bits",
         [] {
             return ab_symbols({1}, {'a', 257}).code(1, 1).bytes();
         },
         InflateStop::InputExhausted, "*"},
        {"literals only with an empty distance code",
         [] {
             return ab_symbols({0}, {'b', 'a', 256}).bytes();
         },
         InflateStop::Done, "abba"},
        {"a copy with an empty distance code",
         [] {
             return ab_symbols({0}, {'b', 257}).bits(0, 16).bytes();
         },
         InflateStop::Malformed, "abb"},
        {"fixed distance code 30",
         [] {
             auto w = after_ab().block(true, 1).fixed_sym('c').fixed_sym(257).fixed_dist(30);
             return w.bits(0, 16).bytes();
         },
         InflateStop::Malformed, "abc"},
        {"length symbol 286",
         [] { return after_ab().block(true, 1).fixed_sym(286).bits(0, 16).bytes(); },
         InflateStop::Malformed, "ab"},
        {"length symbol 287",
         [] { return after_ab().block(true, 1).fixed_sym(287).bits(0, 16).bytes(); },
         InflateStop::Malformed, "ab"},
        {"distance before the start of the output",
         [] {
             auto w = after_ab().block(true, 1).fixed_sym('c').fixed_sym(257).fixed_dist(3);
             return w.fixed_sym(256).bytes();
         },
         InflateStop::Malformed, "abc"},
        {"distance reaching the first byte",
         [] {
             auto w = after_ab().block(true, 1).fixed_sym('c').fixed_sym(257).fixed_dist(2);
             return w.fixed_sym(256).bytes();
         },
         InflateStop::Done, "abcabc"},
        {"distance 1, length 258 after one literal",
         [] {
             return BitWriter()
                 .block(true, 1)
                 .fixed_sym('q')
                 .fixed_sym(285)
                 .fixed_dist(0)
                 .fixed_sym(256)
                 .bytes();
         },
         InflateStop::Done, std::string(259, 'q')},
        {"literal with the output full",
         [] {
             return BitWriter().block(true, 1).fixed_sym('a').fixed_sym('b').fixed_sym(256).bytes();
         },
         InflateStop::OutputFull, "*", 1},
        {"copy with the output full",
         [] {
             return BitWriter()
                 .block(true, 1)
                 .fixed_sym('a')
                 .fixed_sym(257)
                 .fixed_dist(0)
                 .fixed_sym(256)
                 .bytes();
         },
         InflateStop::OutputFull, "*", 3},
        {"copy exactly filling the output",
         [] {
             return BitWriter()
                 .block(true, 1)
                 .fixed_sym('a')
                 .fixed_sym(257)
                 .fixed_dist(0)
                 .fixed_sym(256)
                 .bytes();
         },
         InflateStop::Done, "aaaa", 4},
    };
}

TEST(InflateCrafted, EachCornerOfTheFormat) {
    for (const auto& c : cases()) {
        const std::vector<std::uint8_t> z = c.stream();
        std::vector<std::uint8_t> out(c.cap);
        const auto r = vellix::inflate_run(z.data(), z.size(), out.data(), c.cap);
        EXPECT_EQ(r.stop, c.stop) << c.name;
        if (c.out != "*") {
            EXPECT_EQ(
                std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(r.produced)),
                c.out)
                << c.name;
        }
        // The public call: true with the bytes for the end of the data or
        // malformed data, false and nothing for the rest.
        std::uint64_t produced = 77;
        const bool ok =
            vellix::inflate_decompress(z.data(), z.size(), out.data(), c.cap, &produced);
        const bool usable = c.stop == InflateStop::Done || c.stop == InflateStop::Malformed;
        EXPECT_EQ(ok, usable) << c.name;
        EXPECT_EQ(produced, usable ? c.out.size() : 0u) << c.name;
        // The slow model agrees, so it can judge damaged streams below.
        vtest::ReferenceInflate ref(z.data(), z.size(), c.cap);
        EXPECT_EQ(ref.run().stop, c.stop) << c.name << " (reference)";
    }
}

TEST(InflateCrafted, CapacityLimit) {
    const auto z = BitWriter().block(true, 0).raw({1, 0, 0xFE, 0xFF, 'k'}).bytes();
    auto big = std::make_unique_for_overwrite<std::uint8_t[]>(vellix::kInflateMaxCapacity);
    std::uint64_t produced = 0;
    EXPECT_TRUE(vellix::inflate_decompress(z.data(), z.size(), big.get(),
                                           vellix::kInflateMaxCapacity, &produced));
    EXPECT_EQ(produced, 1u);
    EXPECT_EQ(big[0], 'k');
    // Refused before anything is read or written.
    big[0] = 0;
    EXPECT_EQ(
        vellix::inflate_run(z.data(), z.size(), big.get(), vellix::kInflateMaxCapacity + 1).stop,
        InflateStop::BadHeader);
    EXPECT_EQ(big[0], 0);
}

}  // namespace
