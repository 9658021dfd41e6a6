// Canonical Huffman codes of DEFLATE as lookup tables: a main table indexed by
// the next few input bits (first bit read = lowest index bit), with subtables
// for the codes longer than the main table's width. constexpr, so the fixed
// codes are built by the compiler.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vellix::huff {

inline constexpr unsigned kMaxCodeLen = 15;
inline constexpr unsigned kLitBits = 10;  // main table width, literal/length code
inline constexpr unsigned kDistBits = 8;  // main table width, distance code
inline constexpr unsigned kPreBits = 7;   // code-length code (its codes have at most 7 bits)
inline constexpr unsigned kMaxLitSyms = 288;
inline constexpr unsigned kMaxDistSyms = 30;
inline constexpr unsigned kNumPreSyms = 19;

// An entry is one 32-bit word:
//   bits 0-4    bits the entry consumes as a whole: its code (or the part
//               of it in this table) plus the extra bits of a length,
//               distance or code-length run; for a link, the main table
//               width. Bits 5-7 stay clear, so the low byte is that count.
//   bits 8-11   code bits alone; for a link, the subtable's index width
//   bits 12-14  kind
//   bits 16-31  value: literal byte, code-length symbol, base length or
//               distance, or a link's subtable start
enum Kind : std::uint32_t {
    kLiteral = 0,  // a literal byte, or a code-length code symbol
    kBase = 1,     // a length or distance: value + extra bits
    kEnd = 2,      // end of block
    kLink = 3,     // the code continues in a subtable
    kInvalid = 4,  // no code has these bits as its start
    kBadSym = 5,   // literal/length symbols 286 and 287: valid codes, no meaning
};

constexpr std::uint32_t make_entry(Kind kind, std::uint32_t value, unsigned bits, unsigned total) {
    return (value << 16) | (static_cast<std::uint32_t>(kind) << 12) | (bits << 8) | total;
}
constexpr unsigned entry_bits(std::uint32_t e) {
    return (e >> 8) & 0xF;
}
constexpr unsigned entry_total(std::uint32_t e) {
    return e & 0x1F;
}
constexpr Kind entry_kind(std::uint32_t e) {
    return static_cast<Kind>((e >> 12) & 7);
}
constexpr std::uint32_t entry_value(std::uint32_t e) {
    return e >> 16;
}

inline constexpr std::uint32_t kInvalidEntry = make_entry(kInvalid, 0, 0, 0);

// Base lengths and extra bits of length symbols 257..285, base distances and
// extra bits of distance symbols 0..29 (RFC 1951 3.2.5).
inline constexpr std::array<std::uint16_t, 29> kLenBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> kLenExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<std::uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                            4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                            9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum class Alphabet { LitLen, Dist, Pre };

// The entry of one symbol whose code (or the part of it in this table) has
// `bits` bits. Code-length symbols 16, 17 and 18 carry their extra bits.
template <Alphabet A>
constexpr std::uint32_t symbol_entry(unsigned sym, unsigned bits) {
    if constexpr (A == Alphabet::Pre) {
        const unsigned extra = sym == 16 ? 2 : sym == 17 ? 3 : sym == 18 ? 7 : 0;
        return make_entry(kLiteral, sym, bits, bits + extra);
    } else if constexpr (A == Alphabet::Dist) {
        return make_entry(kBase, kDistBase[sym], bits, bits + kDistExtra[sym]);
    } else {
        if (sym < 256) return make_entry(kLiteral, sym, bits, bits);
        if (sym == 256) return make_entry(kEnd, 0, bits, bits);
        if (sym >= 286) return make_entry(kBadSym, 0, bits, bits);
        return make_entry(kBase, kLenBase[sym - 257], bits, bits + kLenExtra[sym - 257]);
    }
}

// How many symbols have each code length 0..15.
struct LengthCounts {
    std::uint16_t n[kMaxCodeLen + 1] = {};
};

// Four partial counts: neighbouring symbols mostly share a length, and a
// single counter would wait on its own previous increment each time.
constexpr LengthCounts count_lengths(const std::uint8_t* lens, unsigned n) {
    std::uint16_t part[4][kMaxCodeLen + 1] = {};
    unsigned s = 0;
    for (; s + 4 <= n; s += 4) {
        ++part[0][lens[s]];
        ++part[1][lens[s + 1]];
        ++part[2][lens[s + 2]];
        ++part[3][lens[s + 3]];
    }
    for (; s < n; ++s) ++part[0][lens[s]];
    LengthCounts c;
    for (unsigned l = 0; l <= kMaxCodeLen; ++l)
        c.n[l] = static_cast<std::uint16_t>(part[0][l] + part[1][l] + part[2][l] + part[3][l]);
    return c;
}

// The shape of a code of n symbols: 0 when it is complete or has no codes
// at all, negative when it is over-subscribed, else the number of codes of
// kMaxCodeLen bits still free.
constexpr int code_shape(const LengthCounts& c, unsigned n) {
    if (c.n[0] == n) return 0;
    int left = 1;
    for (unsigned l = 1; l <= kMaxCodeLen; ++l) {
        left = left * 2 - c.n[l];
        if (left < 0) return left;
    }
    return left;
}

// The next code of the same length in bit-reversed form (the table index of
// a code is its bits in reading order); past the last code of a length the
// same value is the reversed next code of the following length.
constexpr unsigned next_reversed(unsigned rev, unsigned len) {
    unsigned incr = 1u << (len - 1);
    while (rev & incr) incr >>= 1;
    return incr ? (rev & (incr - 1)) + incr : 0;
}

// Entries needed at most: the main table, and for each subtable of index
// width k at least k+1 codes (a complete code's subtree of depth k has that
// many leaves), so the subtables of n codes hold at most max sum 2^k_i with
// sum (k_i + 1) <= n. Only complete codes have codes longer than the main
// table; the one incomplete code accepted has a single 1-bit code.
constexpr std::size_t table_size(unsigned n, unsigned main_bits) {
    std::array<std::size_t, kMaxLitSyms + 1> best{};
    for (unsigned c = 1; c <= n; ++c) {
        best[c] = best[c - 1];
        for (unsigned k = 1; k <= kMaxCodeLen - main_bits && k + 1 <= c; ++k) {
            const std::size_t v = best[c - k - 1] + (std::size_t{1} << k);
            if (v > best[c]) best[c] = v;
        }
    }
    return (std::size_t{1} << main_bits) + best[n];
}

inline constexpr std::size_t kLitTableSize = table_size(kMaxLitSyms, kLitBits);
inline constexpr std::size_t kDistTableSize = table_size(kMaxDistSyms, kDistBits);
inline constexpr std::size_t kPreTableSize = std::size_t{1} << kPreBits;

// Fills table (room for cap entries) for the code whose lengths are lens[0..n)
// (counted in counts), a code that is not over-subscribed. Bit patterns that start no code get
// kInvalidEntry. False when the subtables would not fit in cap, which the
// bound above rules out for every code the decoder accepts.
template <Alphabet A>
constexpr bool build_table(const std::uint8_t* lens, unsigned n, LengthCounts lc,
                           unsigned main_bits, std::uint32_t* table, std::size_t cap) {
    std::uint16_t* const counts = lc.n;
    // Symbols sorted by code length, then by value: the order of their codes
    // (the symbols without a code first, which saves a branch per symbol).
    std::uint16_t offs[kMaxCodeLen + 1] = {};
    for (unsigned l = 0; l < kMaxCodeLen; ++l)
        offs[l + 1] = static_cast<std::uint16_t>(offs[l] + counts[l]);
    std::uint16_t sorted[kMaxLitSyms];
    for (unsigned s = 0; s < n; ++s) sorted[offs[lens[s]]++] = static_cast<std::uint16_t>(s);

    const std::size_t main_size = std::size_t{1} << main_bits;
    if (cap < main_size) return false;

    // The main table grows by doubling: entries of codes up to len bits
    // fill the first 2^len slots, and each doubling repeats them for the
    // next bit, so every code is stored once and then copied in bulk.
    table[0] = table[1] = kInvalidEntry;
    std::size_t filled = 2;
    unsigned rev = 0;  // the current code, bit-reversed
    unsigned idx = counts[0];
    unsigned len = 1;
    for (;; ++len) {
        for (unsigned c = 0; c < counts[len]; ++c) {
            table[rev] = symbol_entry<A>(sorted[idx++], len);
            rev = next_reversed(rev, len);
        }
        if (len == main_bits) break;
        std::copy(table, table + filled, table + filled);
        filled *= 2;
    }

    // Longer codes sharing their first main_bits bits are consecutive in
    // canonical order and form a complete subtree (only complete codes have
    // them); its depth is found from the codes still to place.
    std::size_t next = main_size;
    unsigned prefix = ~0u;
    std::size_t sub = 0;
    unsigned sub_bits = 0;
    for (++len; len <= kMaxCodeLen; ++len) {
        while (counts[len] > 0) {  // counts[len]: codes of this length still to place
            if ((rev & (main_size - 1)) != prefix) {
                prefix = rev & static_cast<unsigned>(main_size - 1);
                sub_bits = len - main_bits;
                int left = 1 << sub_bits;
                for (unsigned l = len; l < kMaxCodeLen; ++l) {
                    left -= counts[l];
                    if (left <= 0) break;
                    ++sub_bits;
                    left <<= 1;
                }
                if (next + (std::size_t{1} << sub_bits) > cap) return false;
                sub = next;
                next += std::size_t{1} << sub_bits;
                for (std::size_t x = sub; x < next; ++x) table[x] = kInvalidEntry;
                table[prefix] =
                    make_entry(kLink, static_cast<std::uint32_t>(sub), sub_bits, main_bits);
            }
            const std::uint32_t e = symbol_entry<A>(sorted[idx++], len - main_bits);
            for (std::size_t x = rev >> main_bits; x < (std::size_t{1} << sub_bits);
                 x += std::size_t{1} << (len - main_bits))
                table[sub + x] = e;
            --counts[len];
            rev = next_reversed(rev, len);
        }
    }
    return true;
}

}  // namespace vellix::huff
