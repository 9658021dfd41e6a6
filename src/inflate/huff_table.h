// Canonical Huffman codes of DEFLATE as lookup tables: a main table indexed by
// the next few input bits (first bit read = lowest index bit), with subtables
// for the codes longer than the main table's width. constexpr, so the fixed
// codes are built by the compiler.
#pragma once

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
//   bits 0-3    code bits this entry accounts for (for a subtable link: the
//               main table width; in a subtable: the bits past the main table)
//   bits 4-8    code bits + extra bits of a length or distance; for a link,
//               the subtable's index width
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
    return (value << 16) | (static_cast<std::uint32_t>(kind) << 12) | (total << 4) | bits;
}
constexpr unsigned entry_bits(std::uint32_t e) {
    return e & 0xF;
}
constexpr unsigned entry_total(std::uint32_t e) {
    return (e >> 4) & 0x1F;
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

// The entry of one symbol whose code (or the part of it in this table) has `bits` bits.
constexpr std::uint32_t symbol_entry(Alphabet a, unsigned sym, unsigned bits) {
    if (a == Alphabet::Pre) return make_entry(kLiteral, sym, bits, bits);
    if (a == Alphabet::Dist) return make_entry(kBase, kDistBase[sym], bits, bits + kDistExtra[sym]);
    if (sym < 256) return make_entry(kLiteral, sym, bits, bits);
    if (sym == 256) return make_entry(kEnd, 0, bits, bits);
    if (sym >= 286) return make_entry(kBadSym, 0, bits, bits);
    return make_entry(kBase, kLenBase[sym - 257], bits, bits + kLenExtra[sym - 257]);
}

// The shape of the code given by the lengths of symbols 0..n-1 (0 = no
// code): 0 when it is complete or has no codes at all, negative when it is
// over-subscribed, else the number of codes of kMaxCodeLen bits still free.
constexpr int code_shape(const std::uint8_t* lens, unsigned n, std::uint16_t* counts) {
    for (unsigned l = 0; l <= kMaxCodeLen; ++l) counts[l] = 0;
    for (unsigned s = 0; s < n; ++s) ++counts[lens[s]];
    if (counts[0] == n) return 0;
    int left = 1;
    for (unsigned l = 1; l <= kMaxCodeLen; ++l) {
        left = left * 2 - counts[l];
        if (left < 0) return left;
    }
    return left;
}

constexpr unsigned reverse_bits(unsigned code, unsigned len) {
    unsigned r = 0;
    for (unsigned i = 0; i < len; ++i) r |= ((code >> i) & 1u) << (len - 1 - i);
    return r;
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

// Fills table (room for cap entries) for the code whose lengths are lens[0..n),
// a code that is not over-subscribed. Bit patterns that start no code get
// kInvalidEntry. False when the subtables would not fit in cap, which the
// bound above rules out for every code the decoder accepts.
constexpr bool build_table(const std::uint8_t* lens, unsigned n, Alphabet a, unsigned main_bits,
                           std::uint32_t* table, std::size_t cap) {
    std::uint16_t counts[kMaxCodeLen + 1] = {};
    for (unsigned s = 0; s < n; ++s) ++counts[lens[s]];
    // Symbols sorted by code length, then by value: the order of their codes.
    std::uint16_t offs[kMaxCodeLen + 2] = {};
    for (unsigned l = 1; l <= kMaxCodeLen; ++l)
        offs[l + 1] = static_cast<std::uint16_t>(offs[l] + counts[l]);
    std::uint16_t sorted[kMaxLitSyms] = {};
    for (unsigned s = 0; s < n; ++s)
        if (lens[s] != 0) sorted[offs[lens[s]]++] = static_cast<std::uint16_t>(s);

    const std::size_t main_size = std::size_t{1} << main_bits;
    if (cap < main_size) return false;
    for (std::size_t i = 0; i < main_size; ++i) table[i] = kInvalidEntry;

    // Codes in canonical order: each code is the previous plus one, shifted
    // left when the length grows.
    std::uint16_t long_sym[kMaxLitSyms] = {};
    std::uint8_t long_len[kMaxLitSyms] = {};
    std::uint16_t long_code[kMaxLitSyms] = {};
    unsigned nlong = 0;
    unsigned code = 0;
    unsigned idx = 0;
    for (unsigned len = 1; len <= kMaxCodeLen; ++len, code <<= 1) {
        for (unsigned c = 0; c < counts[len]; ++c, ++code) {
            const unsigned sym = sorted[idx++];
            if (len <= main_bits) {
                const std::uint32_t e = symbol_entry(a, sym, len);
                for (std::size_t i = reverse_bits(code, len); i < main_size;
                     i += std::size_t{1} << len)
                    table[i] = e;
            } else {
                long_sym[nlong] = static_cast<std::uint16_t>(sym);
                long_len[nlong] = static_cast<std::uint8_t>(len);
                long_code[nlong] = static_cast<std::uint16_t>(code);
                ++nlong;
            }
        }
    }

    // Longer codes sharing their first main_bits bits are consecutive in
    // canonical order; the last of a group is its longest.
    std::size_t next = main_size;
    for (unsigned i = 0; i < nlong;) {
        const unsigned prefix = unsigned{long_code[i]} >> (long_len[i] - main_bits);
        unsigned j = i;
        while (j < nlong && (unsigned{long_code[j]} >> (long_len[j] - main_bits)) == prefix) ++j;
        const unsigned k = long_len[j - 1] - main_bits;
        const std::size_t size = std::size_t{1} << k;
        if (next + size > cap) return false;
        table[reverse_bits(prefix, main_bits)] =
            make_entry(kLink, static_cast<std::uint32_t>(next), main_bits, k);
        for (std::size_t x = 0; x < size; ++x) table[next + x] = kInvalidEntry;
        for (unsigned m = i; m < j; ++m) {
            const unsigned rest = long_len[m] - main_bits;
            const std::uint32_t e = symbol_entry(a, long_sym[m], rest);
            for (std::size_t x = reverse_bits(long_code[m], long_len[m]) >> main_bits; x < size;
                 x += std::size_t{1} << rest)
                table[next + x] = e;
        }
        next += size;
        i = j;
    }
    return true;
}

}  // namespace vellix::huff
