// The zlib stream decoder: header checks, the block loop, stored blocks and
// the code descriptions of dynamic blocks.
#include "inflate/inflate.h"

#include <cstring>

#include "inflate/fixed_tables.h"
#include "inflate/inflate_state.h"

namespace vellix {
namespace {

using namespace huff;

// Order in which the code-length code's lengths are sent (RFC 1951 3.2.7).
constexpr std::uint8_t kPreOrder[kNumPreSyms] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

InflateStop stored_block(InflateState& s) {
    s.align_to_byte();
    if (s.in_left() < 4) return InflateStop::InputExhausted;
    const unsigned len = s.in_next[0] | (unsigned{s.in_next[1]} << 8);
    if (s.in_next[2] != (~len & 0xFF) || s.in_next[3] != ((~len >> 8) & 0xFF))
        return InflateStop::Malformed;
    s.in_next += 4;
    // Truncated before the output check: a short input is not cured by room.
    if (s.in_left() < static_cast<std::ptrdiff_t>(len)) return InflateStop::InputExhausted;
    if (s.out_left() < static_cast<std::ptrdiff_t>(len)) return InflateStop::OutputFull;
    if (len != 0) std::memcpy(s.out_next, s.in_next, len);
    s.in_next += len;
    s.out_next += len;
    return InflateStop::Done;
}

// A literal/length or distance code is usable when complete, empty, or made
// of one 1-bit code (a block with a single distance, or only end-of-block).
bool usable_code(const LengthCounts& c, unsigned n) {
    const int shape = code_shape(c, n);
    return shape == 0 || (shape > 0 && n == static_cast<unsigned>(c.n[0] + c.n[1]));
}

// Reads the code lengths of both codes with the code-length code; a run may
// cross from the literal/length lengths into the distance lengths. An item
// (code and extra bits) takes at most 14 bits, so after a refill to 15 bits
// or more it can be read whole; with fewer the input has ended, and the
// checks come in the order a bit-at-a-time reader meets them.
InflateStop read_lengths(InflateState& s, unsigned total) {
    unsigned index = 0;
    while (index < total) {
        if (s.bitsleft < kMaxCodeLen) s.refill();
        const std::uint32_t e = s.pre[s.peek(kPreBits)];
        // Only a code-length code without codes has these.
        if (entry_kind(e) == kInvalid)
            return s.bitsleft >= kMaxCodeLen ? InflateStop::Malformed : InflateStop::InputExhausted;
        const unsigned bits = entry_bits(e);
        if (bits > s.bitsleft) return InflateStop::InputExhausted;
        const unsigned sym = entry_value(e);
        if (sym < 16) {
            s.drop(bits);
            s.lens[index++] = static_cast<std::uint8_t>(sym);
            continue;
        }
        // Checked before its extra bits are read.
        if (sym == 16 && index == 0) return InflateStop::Malformed;
        const unsigned item = entry_total(e);
        if (item > s.bitsleft) return InflateStop::InputExhausted;
        const unsigned extra = s.peek(item) >> bits;
        s.drop(item);
        const unsigned run = extra + (sym == 18 ? 11 : 3);
        if (index + run > total) return InflateStop::Malformed;
        std::memset(s.lens.data() + index, sym == 16 ? s.lens[index - 1] : 0, run);
        index += run;
    }
    return InflateStop::Done;
}

InflateStop dynamic_block(InflateState& s) {
    if (!s.ensure(14)) return InflateStop::InputExhausted;
    const unsigned nlen = s.take(5) + 257;
    const unsigned ndist = s.take(5) + 1;
    const unsigned ncode = s.take(4) + 4;
    if (nlen > 286 || ndist > kMaxDistSyms) return InflateStop::Malformed;

    std::uint8_t pre_lens[kNumPreSyms] = {};
    for (unsigned i = 0; i < ncode; ++i) {
        if (!s.ensure(3)) return InflateStop::InputExhausted;
        pre_lens[kPreOrder[i]] = static_cast<std::uint8_t>(s.take(3));
    }
    // The code-length code must be complete, or have no codes at all (then
    // the first length fails to decode).
    const LengthCounts pre_counts = count_lengths(pre_lens, kNumPreSyms);
    if (code_shape(pre_counts, kNumPreSyms) != 0) return InflateStop::Malformed;
    build_table<Alphabet::Pre>(pre_lens, kNumPreSyms, pre_counts, kPreBits, s.pre.data(),
                               s.pre.size());

    const InflateStop st = read_lengths(s, nlen + ndist);
    if (st != InflateStop::Done) return st;
    if (s.lens[256] == 0) return InflateStop::Malformed;

    const std::uint8_t* lit_lens = s.lens.data();
    const std::uint8_t* dist_lens = s.lens.data() + nlen;
    const LengthCounts lit_counts = count_lengths(lit_lens, nlen);
    if (!usable_code(lit_counts, nlen)) return InflateStop::Malformed;
    if (!build_table<Alphabet::LitLen>(lit_lens, nlen, lit_counts, kLitBits, s.lit.data(),
                                       s.lit.size()))
        return InflateStop::Malformed;
    const LengthCounts dist_counts = count_lengths(dist_lens, ndist);
    if (!usable_code(dist_counts, ndist)) return InflateStop::Malformed;
    if (!build_table<Alphabet::Dist>(dist_lens, ndist, dist_counts, kDistBits, s.dist.data(),
                                     s.dist.size()))
        return InflateStop::Malformed;
    return inflate_codes(s, s.lit.data(), s.dist.data());
}

}  // namespace

InflateResult inflate_run(const std::uint8_t* zstream, std::uint64_t zstream_len, std::uint8_t* out,
                          std::uint64_t out_cap) {
    // Only the method nibble and the preset-dictionary flag are checked: the
    // window size, level bits and header check value are not.
    if (zstream_len < 2 || out_cap > kInflateMaxCapacity || (zstream[0] & 0x0F) != 8 ||
        (zstream[1] & 0x20) != 0)
        return {InflateStop::BadHeader, 0};

    InflateState s;
    s.in_next = zstream + 2;
    s.in_end = zstream + zstream_len;
    s.out_begin = s.out_next = out;
    s.out_end = out + out_cap;

    // Nothing after the final block is read: the Adler-32 trailer and any
    // bytes behind it are ignored.
    for (;;) {
        if (!s.ensure(3)) return {InflateStop::InputExhausted, s.produced()};
        const bool final = s.take(1) != 0;
        InflateStop st = InflateStop::Malformed;  // block type 3
        switch (s.take(2)) {
            case 0:
                st = stored_block(s);
                break;
            case 1:
                st = inflate_codes(s, kFixedTables.lit.data(), kFixedTables.dist.data());
                break;
            case 2:
                st = dynamic_block(s);
                break;
            default:
                break;
        }
        if (st != InflateStop::Done) return {st, s.produced()};
        if (final) return {InflateStop::Done, s.produced()};
    }
}

bool inflate_decompress(const std::uint8_t* zstream, std::uint64_t zstream_len,
                        std::uint8_t* out_bytes, std::uint64_t out_cap, std::uint64_t* produced) {
    *produced = 0;
    const InflateResult r = inflate_run(zstream, zstream_len, out_bytes, out_cap);
    if (r.stop != InflateStop::Done && r.stop != InflateStop::Malformed) return false;
    *produced = r.produced;
    return true;
}

}  // namespace vellix
