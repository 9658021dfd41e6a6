// ASCIIHexDecode.
#include "inflate/ascii_hex.h"

#include <array>

namespace vellix {
namespace {

// The value of a hex digit, or -1.
int hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

DecodeEnd ascii_hex_decode(Bytes in, ByteBuf& out) {
    std::array<std::uint8_t, 512> chunk{};
    std::size_t n = 0;
    int high = -1;  // the first digit of a pair, while the second is awaited
    DecodeEnd end = DecodeEnd::Complete;
    const auto flush = [&] {
        out.append(chunk.data(), n);
        n = 0;
        return !out.failed();
    };
    for (const std::uint8_t c : in) {
        if (is_pdf_ws(c)) continue;
        if (c == '>') break;
        const int v = hex_value(c);
        if (v < 0) {
            end = DecodeEnd::Malformed;
            break;
        }
        if (high < 0) {
            high = v;
            continue;
        }
        chunk[n++] = static_cast<std::uint8_t>(high * 16 + v);
        high = -1;
        if (n == chunk.size() && !flush()) return DecodeEnd::TooLarge;
    }
    if (high >= 0) chunk[n++] = static_cast<std::uint8_t>(high * 16);
    return flush() ? end : DecodeEnd::TooLarge;
}

}  // namespace vellix
