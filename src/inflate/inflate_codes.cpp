// Decoding the literals and length/distance pairs of one Huffman-coded block:
// a fast loop while plenty of input and output room remain, then a careful
// loop that checks every field against the end of the input and the output.
#include <algorithm>
#include <cstring>

#include "inflate/inflate_state.h"

namespace vellix {
namespace {

using namespace huff;

// The fast loop reads whole words, so it runs while 8 input bytes remain,
// and while a round's three literals fit; a copy checks its own room.
constexpr std::ptrdiff_t kFastInput = 8;
constexpr std::ptrdiff_t kFastOutput = 3;
// Bytes a fast copy may write past its end.
constexpr std::size_t kCopyOverrun = 15;

inline void copy8(std::uint8_t* dst, const std::uint8_t* src) {
    std::memcpy(dst, src, 8);
}

// For a distance d below 8: the smallest multiple of d that is at least 8.
constexpr std::uint8_t kPeriod[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Copies a match of len bytes from dist bytes back; may write up to
// kCopyOverrun bytes past the match, which later output overwrites.
inline void copy_match_fast(std::uint8_t* dst, std::size_t dist, std::size_t len) {
    std::uint8_t* const end = dst + len;
    if (dist >= 8) {
        // Each word is read before the writes can reach it: dist >= 8.
        const std::uint8_t* src = dst - dist;
        do {
            copy8(dst, src);
            copy8(dst + 8, src + 8);
            dst += 16;
            src += 16;
        } while (dst < end);
    } else if (dist == 1) {
        const std::uint64_t v = 0x0101010101010101ull * dst[-1];
        do {
            std::memcpy(dst, &v, 8);
            std::memcpy(dst + 8, &v, 8);
            dst += 16;
        } while (dst < end);
    } else {
        // The output from dist back is periodic: once the first p - dist
        // bytes are there, copy words from p back, p a multiple of dist >= 8.
        const std::size_t p = kPeriod[dist];
        const std::uint8_t* src = dst - dist;
        std::size_t i = 0;
        for (const std::size_t head = std::min(len, p - dist); i < head; ++i) dst[i] = src[i];
        for (; i < len; i += 8) copy8(dst + i, dst + i - p);  // (dst + i) - p >= src
    }
}

bool fast_room(const InflateState& s) {
    return s.in_left() >= kFastInput && s.out_left() >= kFastOutput;
}

// The fast loop's copy of the decoder state, in locals: output bytes may
// alias anything, so fields reached through the state would be reloaded
// after every byte written. Only the low byte of bitsleft counts (always
// below 64): an entry's low byte is the number of bits it consumes, so
// dropping them is subtracting the whole entry, with no field to extract.
struct FastState {
    const std::uint8_t* in_next;
    const std::uint8_t* const in_limit;  // last position a word refill may start
    std::uint64_t bitbuf;
    std::uint32_t bitsleft;
    std::uint8_t* out_next;
    std::uint8_t* const out_begin;
    std::uint8_t* const out_end;
    std::uint8_t* const out_limit;  // last position a round may start at

    explicit FastState(const InflateState& s)
        : in_next(s.in_next),
          in_limit(s.in_end - kFastInput),
          bitbuf(s.bitbuf),
          bitsleft(s.bitsleft),
          out_next(s.out_next),
          out_begin(s.out_begin),
          out_end(s.out_end),
          out_limit(s.out_end - kFastOutput) {}
    void store(InflateState& s) const {
        s.in_next = in_next;
        s.bitbuf = bitbuf;
        s.bitsleft = bitsleft & 0xFF;
        s.out_next = out_next;
    }
    bool room() const { return in_next <= in_limit && out_next <= out_limit; }
    void refill() {
        const unsigned n = bitsleft & 63;
        bitbuf |= load_le64(in_next) << n;
        in_next += (63 - n) >> 3;
        bitsleft |= 56;
    }
    // Consumes the bits of entry e (its low byte).
    void drop(std::uint32_t e) {
        bitbuf >>= e & 63;
        bitsleft -= e;
    }
    // Consumes link entry e and gives the entry of its subtable in table.
    std::uint32_t follow(const std::uint32_t* table, std::uint32_t e) {
        drop(e);
        return table[entry_value(e) + (bitbuf & low_mask(entry_bits(e)))];
    }
    // Consumes base entry e with its extra bits and gives the value they make.
    std::size_t base_value(std::uint32_t e) {
        const std::size_t v =
            entry_value(e) + ((bitbuf & low_mask(entry_total(e))) >> entry_bits(e));
        drop(e);
        return v;
    }
};

// After a word refill the buffer holds 64 bits of input, at least 56 of
// them counted; a literal takes at most 15 bits and a length/distance pair
// at most 15 + 5 + 15 + 13 = 48, so nothing in one round can run out of
// input, and at least 16 bits remain for looking up the next entry in the
// main table early, while the current symbol is still being finished.
// Returns false when the room ran out and the careful loop must go on.
bool codes_fast(InflateState& state, const std::uint32_t* lit, const std::uint32_t* dist,
                InflateStop& stop) {
    constexpr std::uint64_t lit_mask = low_mask(kLitBits);
    constexpr std::uint64_t dist_mask = low_mask(kDistBits);
    FastState s(state);
    s.refill();
    std::uint32_t e = lit[s.bitbuf & lit_mask];
    for (;;) {
        if (entry_kind(e) == kLiteral) {
            // Up to three literals per refill.
            s.drop(e);
            *s.out_next++ = static_cast<std::uint8_t>(entry_value(e));
            e = lit[s.bitbuf & lit_mask];
            if (entry_kind(e) == kLiteral) {
                s.drop(e);
                *s.out_next++ = static_cast<std::uint8_t>(entry_value(e));
                e = lit[s.bitbuf & lit_mask];
                if (entry_kind(e) == kLiteral) {
                    s.drop(e);
                    *s.out_next++ = static_cast<std::uint8_t>(entry_value(e));
                    e = lit[s.bitbuf & lit_mask];
                }
            }
            if (!s.room()) break;
            s.refill();
            continue;
        }
        if (entry_kind(e) == kLink) {
            e = s.follow(lit, e);
            if (entry_kind(e) == kLiteral) {
                s.drop(e);
                *s.out_next++ = static_cast<std::uint8_t>(entry_value(e));
                if (!s.room()) break;
                s.refill();
                e = lit[s.bitbuf & lit_mask];
                continue;
            }
        }
        if (entry_kind(e) != kBase) {
            if (entry_kind(e) == kEnd) {
                s.drop(e);
                stop = InflateStop::Done;
            } else {
                stop = InflateStop::Malformed;
            }
            s.store(state);
            return true;
        }
        const std::size_t len = s.base_value(e);

        std::uint32_t d = dist[s.bitbuf & dist_mask];
        if (entry_kind(d) == kLink) d = s.follow(dist, d);
        if (entry_kind(d) != kBase) {
            stop = InflateStop::Malformed;
            s.store(state);
            return true;
        }
        const std::size_t back = s.base_value(d);
        if (back > static_cast<std::size_t>(s.out_next - s.out_begin)) {
            stop = InflateStop::Malformed;
            s.store(state);
            return true;
        }
        e = lit[s.bitbuf & lit_mask];
        const auto room = static_cast<std::size_t>(s.out_end - s.out_next);
        if (len + kCopyOverrun <= room) {
            copy_match_fast(s.out_next, back, len);
        } else if (len <= room) {
            const std::uint8_t* src = s.out_next - back;
            for (std::size_t i = 0; i < len; ++i) s.out_next[i] = src[i];
        } else {
            stop = InflateStop::OutputFull;
            s.store(state);
            return true;
        }
        s.out_next += len;
        if (!s.room()) break;
        s.refill();
    }
    s.store(state);
    return false;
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
    InflateStop stop = InflateStop::Done;
    if (fast_room(s) && codes_fast(s, lit, dist, stop)) return stop;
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
