// The decoder's working state for one call: the input with a 64-bit bit
// buffer, the output buffer, and the tables of the current dynamic block.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "inflate/huff_table.h"
#include "inflate/inflate.h"

namespace vellix {

inline std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r = (r << 8) | ((v >> (8 * i)) & 0xFF);
        v = r;
    }
    return v;
}

constexpr std::uint64_t low_mask(unsigned n) {
    return (std::uint64_t{1} << n) - 1;
}

// The bit buffer holds `bitsleft` unread bits, the first to be read lowest.
// The word refill may leave a few bits of the next input byte above them;
// they equal what the next refill puts there, so ORing stays exact. A field
// of n bits can be read exactly when a reader taking one byte at a time
// would find n bits before the end of the input: bitsleft after refill()
// is at least 56, or all the input is in the buffer.
struct InflateState {
    const std::uint8_t* in_next = nullptr;
    const std::uint8_t* in_end = nullptr;
    std::uint64_t bitbuf = 0;
    unsigned bitsleft = 0;

    std::uint8_t* out_begin = nullptr;
    std::uint8_t* out_next = nullptr;
    std::uint8_t* out_end = nullptr;

    // Tables of the current dynamic block; filled before every use.
    std::array<std::uint32_t, huff::kLitTableSize> lit;
    std::array<std::uint32_t, huff::kDistTableSize> dist;
    std::array<std::uint32_t, huff::kPreTableSize> pre;
    std::array<std::uint8_t, huff::kMaxLitSyms + huff::kMaxDistSyms> lens;

    std::ptrdiff_t in_left() const { return in_end - in_next; }
    std::ptrdiff_t out_left() const { return out_end - out_next; }
    std::uint64_t produced() const { return static_cast<std::uint64_t>(out_next - out_begin); }

    // Needs in_left() >= 8; leaves at least 56 bits.
    void refill_word() {
        bitbuf |= load_le64(in_next) << bitsleft;
        in_next += (63 - bitsleft) >> 3;
        bitsleft |= 56;
    }
    void refill() {
        if (in_left() >= 8) {
            refill_word();
            return;
        }
        while (bitsleft <= 56 && in_next < in_end) {
            bitbuf |= std::uint64_t{*in_next++} << bitsleft;
            bitsleft += 8;
        }
    }
    // True when n (at most 56) more bits can be read.
    bool ensure(unsigned n) {
        if (bitsleft < n) refill();
        return bitsleft >= n;
    }
    std::uint32_t peek(unsigned n) const {
        return static_cast<std::uint32_t>(bitbuf & low_mask(n));
    }
    void drop(unsigned n) {
        bitbuf >>= n;
        bitsleft -= n;
    }
    // Reads n bits after ensure(n) succeeded.
    std::uint32_t take(unsigned n) {
        const std::uint32_t v = peek(n);
        drop(n);
        return v;
    }
    // Moves to the next byte boundary and hands the whole bytes still in the
    // buffer back to the input.
    void align_to_byte() {
        drop(bitsleft & 7);
        in_next -= bitsleft >> 3;
        bitbuf = 0;
        bitsleft = 0;
    }
};

// Decodes one entry of a table with main width main_bits, consuming its code
// bits. A pattern that starts no code is malformed data once the 15 bits a
// bit-at-a-time decoder would try are there; short of them the input ran out.
inline InflateStop decode_entry(InflateState& s, const std::uint32_t* table, unsigned main_bits,
                                std::uint32_t& out) {
    if (s.bitsleft < huff::kMaxCodeLen) s.refill();
    std::uint32_t e = table[s.peek(main_bits)];
    unsigned need = huff::entry_bits(e);
    if (huff::entry_kind(e) == huff::kLink) {
        e = table[huff::entry_value(e) + static_cast<std::uint32_t>((s.bitbuf >> main_bits) &
                                                                    low_mask(huff::entry_bits(e)))];
        need = main_bits + huff::entry_bits(e);
    }
    if (huff::entry_kind(e) == huff::kInvalid)
        return s.bitsleft >= huff::kMaxCodeLen ? InflateStop::Malformed
                                               : InflateStop::InputExhausted;
    if (need > s.bitsleft) return InflateStop::InputExhausted;
    s.drop(need);
    out = e;
    return InflateStop::Done;
}

// Decodes the symbols of one Huffman-coded block up to its end-of-block code.
// Done when the block ended.
InflateStop inflate_codes(InflateState& s, const std::uint32_t* lit, const std::uint32_t* dist);

}  // namespace vellix
