// LZWDecode. Each table entry is its prefix's code and its last byte: an
// entry's text is written backwards by following the prefixes.
#include "inflate/lzw.h"

#include <array>

namespace vellix {
namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;

struct Entry {
    std::uint16_t prefix = 0;  // code of the text without its last byte
    std::uint8_t last = 0;     // the last byte
    std::uint8_t first = 0;    // the first byte
    std::uint16_t len = 0;     // length of the text
};

}  // namespace

DecodeEnd lzw_decode(Bytes in, ByteBuf& out, bool early_change) {
    std::array<Entry, kTableSize> table{};
    for (int c = 0; c < 256; ++c) {
        auto& e = table[static_cast<std::size_t>(c)];
        e.last = e.first = static_cast<std::uint8_t>(c);
        e.len = 1;
    }
    std::array<std::uint8_t, kTableSize> text{};
    int next = kFirstFree;
    int width = 9;
    int prev = -1;  // the code before, or -1 after a clear
    std::uint32_t bits = 0;
    int nbits = 0;
    std::size_t i = 0;
    const int shift = early_change ? 1 : 0;
    for (;;) {
        while (nbits < width && i < in.size()) {
            bits = (bits << 8) | in[i++];
            nbits += 8;
        }
        if (nbits < width) return DecodeEnd::Complete;  // no end code: readers stop here too
        const auto code = static_cast<int>((bits >> (nbits - width)) & ((1u << width) - 1));
        nbits -= width;
        if (code == kClear) {
            next = kFirstFree;
            width = 9;
            prev = -1;
            continue;
        }
        if (code == kEnd) return DecodeEnd::Complete;
        // A code not yet defined, or the one being defined with nothing before it.
        if (code > next || (code == next && prev < 0)) return DecodeEnd::Malformed;
        // The new entry is the previous text and the first byte of this
        // one; for the code being defined ("KwKwK") that is the previous
        // text's first byte.
        if (prev >= 0 && next < kTableSize) {
            const Entry& p = table[static_cast<std::size_t>(prev)];
            const std::uint8_t first =
                code == next ? p.first : table[static_cast<std::size_t>(code)].first;
            Entry& e = table[static_cast<std::size_t>(next)];
            e.prefix = static_cast<std::uint16_t>(prev);
            e.last = first;
            e.first = p.first;
            e.len = static_cast<std::uint16_t>(p.len + 1);
            ++next;
        }
        const Entry& e = table[static_cast<std::size_t>(code)];
        std::size_t at = e.len;
        for (int c = code; at > 0; c = table[static_cast<std::size_t>(c)].prefix)
            text[--at] = table[static_cast<std::size_t>(c)].last;
        out.append(text.data(), e.len);
        if (out.failed()) return DecodeEnd::TooLarge;
        prev = code;
        if (next + shift >= (1 << width) && width < 12) ++width;
    }
}

}  // namespace vellix
