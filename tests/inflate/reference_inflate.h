// A slow model of the decoder for differential tests: one bit at a time,
// canonical decoding by per-length counts, every rule spelled out plainly.
// Damaged streams must give the same stop reason and bytes as the fast one.
#pragma once

#include <cstdint>
#include <vector>

#include "inflate/inflate.h"

namespace vtest {

// Walks the blocks of a zlib stream and appends the decoded bytes to out, stopping at the final
// block or at the first block that does not end in Done. The block decoders share the read
// position and the partly used byte, so each goes on at the exact bit where the one before
// stopped. Fixed and dynamic blocks differ only in where their code lengths come from; both build
// two codes and pass them to the same symbol loop. The input is borrowed and must outlive the
// object, and one object serves one run, since out and leftover bits are not reset.
class ReferenceInflate {
  public:
    using Stop = vellix::InflateStop;

    ReferenceInflate(const std::uint8_t* in, std::uint64_t len, std::uint64_t cap)
        : in_(in), len_(len), cap_(cap) {}

    vellix::InflateResult run() {
        // The length test comes first so that in_[0] and in_[1] exist when read. Window size and
        // check value are not looked at: 0x78 passes on its low four bits, 0x79 does not.
        if (len_ < 2 || cap_ > vellix::kInflateMaxCapacity || (in_[0] & 0x0F) != 8 ||
            (in_[1] & 0x20) != 0)
            return {Stop::BadHeader, 0};
        pos_ = 2;
        for (;;) {
            std::uint32_t final = 0, type = 0;
            if (!bits(1, final) || !bits(2, type)) return {Stop::InputExhausted, out.size()};
            const Stop st = type == 0   ? stored()
                            : type == 1 ? fixed()
                            : type == 2 ? dynamic()
                                        : Stop::Malformed;
            // out.size() is reported on failure too, so the caller learns how many bytes came
            // before the damage.
            if (st != Stop::Done || final) return {st, out.size()};
        }
    }

    std::vector<std::uint8_t> out;

  private:
    // count[l] is the number of symbols with l-bit codes, count[0] those without one; symbol lists
    // the coded symbols by length, then by value.
    struct Code {
        std::uint16_t count[16] = {};
        std::vector<std::uint16_t> symbol;
    };

    // The first bit read becomes the lowest bit of v: from byte 0x05, bits(1) gives 1 and bits(2)
    // then gives 2. A need of 0 succeeds even at the end of the input.
    bool bits(unsigned need, std::uint32_t& v) {
        v = 0;
        for (unsigned i = 0; i < need; ++i) {
            if (nbits_ == 0) {
                if (pos_ == len_) return false;
                acc_ = in_[pos_++];
                nbits_ = 8;
            }
            v |= (acc_ & 1u) << i;
            acc_ >>= 1;
            --nbits_;
        }
        return true;
    }

    // Returns 0 for a complete code or one without any symbols, a positive number if codes are
    // left over, a negative one if there are too many. symbol is only filled when some code exists
    // and none are in excess.
    static int construct(Code& c, const std::uint8_t* lens, unsigned n) {
        for (auto& x : c.count) x = 0;
        for (unsigned s = 0; s < n; ++s) ++c.count[lens[s]];
        if (c.count[0] == n) return 0;
        int left = 1;
        for (unsigned l = 1; l < 16; ++l) {
            // left is the number of unassigned codes of length l. Lengths {1, 1} give 2 - 2 = 0,
            // while three 1-bit codes give 2 - 3 = -1.
            left = 2 * left - c.count[l];
            if (left < 0) return left;
        }
        // offs[l] is the next free slot for length l. Lengths {2, 1, 0, 2} give offs[1] = 0 and
        // offs[2] = 1, so symbol starts 1, 0, 3.
        std::uint16_t offs[16] = {};
        for (unsigned l = 1; l < 15; ++l)
            offs[l + 1] = static_cast<std::uint16_t>(offs[l] + c.count[l]);
        // assign(n, 0) here makes GCC 12 at -O3 warn -Warray-bounds (a false
        // positive of its inlined fill); clear and resize say the same.
        c.symbol.clear();
        c.symbol.resize(n);
        for (unsigned s = 0; s < n; ++s)
            if (lens[s]) c.symbol[offs[lens[s]]++] = static_cast<std::uint16_t>(s);
        return left;
    }

    // -1: no code matches; -2: the input ran out.
    int decode(const Code& c) {
        // Code bits arrive highest first, unlike the numbers read by bits(). first is the lowest
        // code of the current length and index its slot in symbol. With lengths {2, 1, 0, 2}, bits
        // 1, 1 miss at length 1, then code 3 with first 2 and index 1 picks symbol[2] = 3.
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len < 16; ++len) {
            std::uint32_t b = 0;
            if (!bits(1, b)) return -2;
            code |= static_cast<int>(b);
            const int count = c.count[len];
            if (code - count < first)
                return c.symbol[static_cast<std::size_t>(index + code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        // Reached only after 15 bits, so a bad code near the end of the input counts as running
        // out instead.
        return -1;
    }

    Stop stored() {
        // Drops the rest of the current byte; pos_ already stands at the next whole one.
        nbits_ = 0;
        if (len_ - pos_ < 4) return Stop::InputExhausted;
        const unsigned n = in_[pos_] | (in_[pos_ + 1] << 8);
        if (in_[pos_ + 2] != (~n & 0xFF) || in_[pos_ + 3] != ((~n >> 8) & 0xFF))
            return Stop::Malformed;
        pos_ += 4;
        if (len_ - pos_ < n) return Stop::InputExhausted;
        // Tested after the input, so a block both cut and too large reports InputExhausted.
        if (out.size() + n > cap_) return Stop::OutputFull;
        out.insert(out.end(), in_ + pos_, in_ + pos_ + n);
        pos_ += n;
        return Stop::Done;
    }

    Stop fixed() {
        std::uint8_t lens[288 + 30];
        for (unsigned s = 0; s < 288; ++s) lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        for (unsigned s = 288; s < 318; ++s) lens[s] = 5;
        Code lit, dist;
        construct(lit, lens, 288);
        // Thirty of the 32 five-bit codes are assigned. The leftover result is ignored, and the
        // two spare codes fail in decode().
        construct(dist, lens + 288, 30);
        return codes(lit, dist);
    }

    Stop dynamic() {
        static const std::uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
        std::uint32_t hlit = 0, hdist = 0, hclen = 0;
        if (!bits(5, hlit) || !bits(5, hdist) || !bits(4, hclen)) return Stop::InputExhausted;
        const unsigned nlen = hlit + 257, ndist = hdist + 1, ncode = hclen + 4;
        // Checked after all three counts are read, so a cut among them is InputExhausted even if
        // hlit is already too large.
        if (nlen > 286 || ndist > 30) return Stop::Malformed;
        std::uint8_t lens[320] = {};
        for (unsigned i = 0; i < ncode; ++i) {
            std::uint32_t v = 0;
            if (!bits(3, v)) return Stop::InputExhausted;
            lens[order[i]] = static_cast<std::uint8_t>(v);
        }
        Code lit, dist;
        if (construct(lit, lens, 19) != 0) return Stop::Malformed;
        // lit now holds the code-length code, so lens can be refilled from the start; nlen is at
        // least 257 and overwrites all 19 entries.
        unsigned index = 0;
        while (index < nlen + ndist) {
            const int sym = decode(lit);
            if (sym == -2) return Stop::InputExhausted;
            if (sym < 0) return Stop::Malformed;
            if (sym < 16) {
                lens[index++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            std::uint8_t len = 0;
            std::uint32_t rep = 0;
            if (sym == 16) {
                if (index == 0) return Stop::Malformed;
                len = lens[index - 1];
                if (!bits(2, rep)) return Stop::InputExhausted;
                rep += 3;
            } else if (sym == 17) {
                if (!bits(3, rep)) return Stop::InputExhausted;
                rep += 3;
            } else {
                if (!bits(7, rep)) return Stop::InputExhausted;
                rep += 11;
            }
            // Literal and distance lengths form one sequence, so a run may cross from one to the
            // other but not pass the end of both.
            if (index + rep > nlen + ndist) return Stop::Malformed;
            while (rep--) lens[index++] = len;
        }
        if (lens[256] == 0) return Stop::Malformed;
        int err = construct(lit, lens, nlen);
        // An incomplete code passes only if no length exceeds 1, which means a single 1-bit code.
        // For distances, {1} is accepted and {1, 2} is not.
        if (err < 0 || (err > 0 && nlen != unsigned{lit.count[0]} + lit.count[1]))
            return Stop::Malformed;
        err = construct(dist, lens + nlen, ndist);
        if (err < 0 || (err > 0 && ndist != unsigned{dist.count[0]} + dist.count[1]))
            return Stop::Malformed;
        return codes(lit, dist);
    }

    Stop codes(const Code& lit, const Code& dist) {
        static const std::uint16_t lbase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const std::uint8_t lext[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const std::uint16_t dbase[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const std::uint8_t dext[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int sym = decode(lit);
            if (sym == -2) return Stop::InputExhausted;
            if (sym < 0) return Stop::Malformed;
            if (sym < 256) {
                if (out.size() == cap_) return Stop::OutputFull;
                out.push_back(static_cast<std::uint8_t>(sym));
                continue;
            }
            if (sym == 256) return Stop::Done;
            sym -= 257;
            // Symbols 286 and 287 have codes in a fixed block but no length.
            if (sym >= 29) return Stop::Malformed;
            std::uint32_t e = 0;
            if (!bits(lext[sym], e)) return Stop::InputExhausted;
            const std::uint64_t len = lbase[sym] + e;
            const int ds = decode(dist);
            if (ds == -2) return Stop::InputExhausted;
            if (ds < 0) return Stop::Malformed;
            if (!bits(dext[ds], e)) return Stop::InputExhausted;
            const std::uint64_t d = dbase[ds] + e;
            // Comes before the room test, so a distance that is too large is Malformed even when
            // the output is full.
            if (d > out.size()) return Stop::Malformed;
            if (out.size() + len > cap_) return Stop::OutputFull;
            for (std::uint64_t i = 0; i < len; ++i) {
                // Reads bytes this same copy has just added when d is less than len: after "a",
                // distance 1 and length 3 give "aaaa".
                const std::uint8_t b = out[out.size() - d];
                out.push_back(b);
            }
        }
    }

    const std::uint8_t* in_;
    std::uint64_t len_, cap_;
    std::uint64_t pos_ = 0;
    // The low nbits_ bits are the unread part of the byte just before pos_.
    std::uint32_t acc_ = 0;
    unsigned nbits_ = 0;
};

}  // namespace vtest
