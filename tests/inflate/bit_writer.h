// Writes DEFLATE fields bit by bit for crafted streams: plain fields least
// significant bit first, Huffman codes most significant bit first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

class BitWriter {
  public:
    // Starts with a zlib header: method 8, 32K window, no dictionary.
    BitWriter() { bytes_ = {0x78, 0x9C}; }

    BitWriter& bits(std::uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) put_bit((value >> i) & 1);
        return *this;
    }
    BitWriter& code(std::uint32_t code, unsigned len) {
        for (unsigned i = len; i-- > 0;) put_bit((code >> i) & 1);
        return *this;
    }
    // Block header: final flag, then the 2-bit type.
    BitWriter& block(bool final, unsigned type) { return bits(final ? 1 : 0, 1).bits(type, 2); }

    // Fixed-code literal/length symbol and distance symbol (RFC 1951 3.2.6).
    BitWriter& fixed_sym(unsigned sym) {
        if (sym < 144) return code(0x30 + sym, 8);
        if (sym < 256) return code(0x190 + sym - 144, 9);
        if (sym < 280) return code(sym - 256, 7);
        return code(0xC0 + sym - 280, 8);
    }
    BitWriter& fixed_dist(unsigned sym) { return code(sym, 5); }

    // Pads to a byte boundary with zero bits and appends raw bytes.
    BitWriter& raw(const std::vector<std::uint8_t>& b) {
        nbits_ = 0;
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }

    std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    void put_bit(unsigned b) {
        if (nbits_ == 0) bytes_.push_back(0);
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (b << nbits_));
        nbits_ = (nbits_ + 1) & 7;
    }
    std::vector<std::uint8_t> bytes_;
    unsigned nbits_ = 0;
};

// Canonical codes for the given code lengths (RFC 1951 3.2.2); 0 = no code.
inline std::vector<std::uint32_t> canonical_codes(const std::vector<unsigned>& lens) {
    unsigned count[16] = {};
    for (unsigned l : lens) ++count[l];
    count[0] = 0;
    std::uint32_t next[16] = {};
    std::uint32_t c = 0;
    for (unsigned l = 1; l < 16; ++l) next[l] = c = (c + count[l - 1]) << 1;
    std::vector<std::uint32_t> codes(lens.size(), 0);
    for (std::size_t s = 0; s < lens.size(); ++s)
        if (lens[s] != 0) codes[s] = next[lens[s]]++;
    return codes;
}

}  // namespace vtest
