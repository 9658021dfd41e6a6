// Decoding the literals and length/distance pairs of one Huffman-coded block:
// a fast loop while plenty of input and output room remain, then a careful
// loop that checks every field against the end of the input and the output.
#include <cstring>

#include "inflate/inflate_state.h"

namespace vellix {
namespace {

using namespace huff;

// The fast loop reads whole words and copies in 8-byte steps, so it runs
// while 8 input bytes remain and the longest match plus a step's overrun fits.
constexpr std::ptrdiff_t kFastInput = 8;
constexpr std::ptrdiff_t kFastOutput = 258 + 16;

// Copies a match of len bytes from dist bytes back; may write up to 7 bytes
// past the match, which later output overwrites.
inline void copy_match_fast(std::uint8_t* dst, std::size_t dist, std::size_t len) {
    const std::uint8_t* src = dst - dist;
    std::uint8_t* const end = dst + len;
    if (dist >= 8) {
        do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        } while (dst < end);
    } else if (dist == 1) {
        std::uint64_t v = 0x0101010101010101ull * *src;
        do {
            std::memcpy(dst, &v, 8);
            dst += 8;
        } while (dst < end);
    } else {
        do *dst++ = *src++;
        while (dst < end);
    }
}

// One iteration needs at most 15 + 5 + 15 + 13 = 48 bits; a word refill
// leaves at least 56, so nothing inside can run out of input.
InflateStop codes_fast(InflateState& s, const std::uint32_t* lit, const std::uint32_t* dist) {
    constexpr std::uint64_t lit_mask = low_mask(kLitBits);
    constexpr std::uint64_t dist_mask = low_mask(kDistBits);
    while (s.in_left() >= kFastInput && s.out_left() >= kFastOutput) {
        s.refill_word();
        std::uint32_t e = lit[s.bitbuf & lit_mask];
        if (entry_kind(e) == kLiteral) {
            // Up to three literals per refill: each takes at most 15 bits.
            s.drop(entry_bits(e));
            *s.out_next++ = static_cast<std::uint8_t>(entry_value(e));
            e = lit[s.bitbuf & lit_mask];
            if (entry_kind(e) == kLiteral) {
                s.drop(entry_bits(e));
                *s.out_next++ = static_cast<std::uint8_t>(entry_value(e));
                e = lit[s.bitbuf & lit_mask];
                if (entry_kind(e) == kLiteral) {
                    s.drop(entry_bits(e));
                    *s.out_next++ = static_cast<std::uint8_t>(entry_value(e));
                }
            }
            continue;
        }
        if (entry_kind(e) == kLink) {
            s.drop(kLitBits);
            e = lit[entry_value(e) + (s.bitbuf & low_mask(entry_total(e)))];
            if (entry_kind(e) == kLiteral) {
                s.drop(entry_bits(e));
                *s.out_next++ = static_cast<std::uint8_t>(entry_value(e));
                continue;
            }
        }
        if (entry_kind(e) != kBase) {
            if (entry_kind(e) != kEnd) return InflateStop::Malformed;
            s.drop(entry_bits(e));
            return InflateStop::Done;
        }
        unsigned total = entry_total(e);
        const std::size_t len = entry_value(e) + ((s.bitbuf & low_mask(total)) >> entry_bits(e));
        s.drop(total);

        std::uint32_t d = dist[s.bitbuf & dist_mask];
        if (entry_kind(d) == kLink) {
            s.drop(kDistBits);
            d = dist[entry_value(d) + (s.bitbuf & low_mask(entry_total(d)))];
        }
        if (entry_kind(d) != kBase) return InflateStop::Malformed;
        total = entry_total(d);
        const std::size_t back = entry_value(d) + ((s.bitbuf & low_mask(total)) >> entry_bits(d));
        s.drop(total);
        if (back > s.produced()) return InflateStop::Malformed;
        copy_match_fast(s.out_next, back, len);
        s.out_next += len;
    }
    return InflateStop::OutputFull;  // not a result: the fast loop ran out of margin
}

// Reads the extra bits of a length or distance entry.
inline InflateStop read_base(InflateState& s, std::uint32_t e, std::size_t& v) {
    const unsigned extra = entry_total(e) - entry_bits(e);
    if (!s.ensure(extra)) return InflateStop::InputExhausted;
    v = entry_value(e) + s.take(extra);
    return InflateStop::Done;
}

}  // namespace

InflateStop inflate_codes(InflateState& s, const std::uint32_t* lit, const std::uint32_t* dist) {
    if (s.in_left() >= kFastInput && s.out_left() >= kFastOutput) {
        const InflateStop st = codes_fast(s, lit, dist);
        if (st != InflateStop::OutputFull) return st;
    }
    // Near the end of the input or the output: every field checked, in the
    // order a bit-at-a-time decoder meets them.
    for (;;) {
        std::uint32_t e = 0;
        InflateStop st = decode_entry(s, lit, kLitBits, e);
        if (st != InflateStop::Done) return st;
        switch (entry_kind(e)) {
            case kLiteral:
                if (s.out_left() == 0) return InflateStop::OutputFull;
                *s.out_next++ = static_cast<std::uint8_t>(entry_value(e));
                continue;
            case kEnd:
                return InflateStop::Done;
            case kBase:
                break;
            default:
                return InflateStop::Malformed;
        }
        std::size_t len = 0;
        if ((st = read_base(s, e, len)) != InflateStop::Done) return st;
        std::uint32_t d = 0;
        if ((st = decode_entry(s, dist, kDistBits, d)) != InflateStop::Done) return st;
        std::size_t back = 0;
        if ((st = read_base(s, d, back)) != InflateStop::Done) return st;
        if (back > s.produced()) return InflateStop::Malformed;
        if (len > static_cast<std::size_t>(s.out_left())) return InflateStop::OutputFull;
        const std::uint8_t* src = s.out_next - back;
        for (std::size_t i = 0; i < len; ++i) s.out_next[i] = src[i];
        s.out_next += len;
    }
}

}  // namespace vellix
