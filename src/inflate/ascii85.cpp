// ASCII85Decode.
#include "inflate/ascii85.h"

#include <array>

namespace vellix {

DecodeEnd ascii85_decode(Bytes in, ByteBuf& out) {
    std::array<std::uint8_t, 512> chunk{};
    std::size_t n = 0;
    const auto flush = [&] {
        out.append(chunk.data(), n);
        n = 0;
        return !out.failed();
    };
    std::size_t i = 0;
    // Some producers write the "<~" that opens the encoding in PostScript.
    while (i < in.size() && is_pdf_ws(in[i])) ++i;
    if (i + 1 < in.size() && in[i] == '<' && in[i + 1] == '~') i += 2;
    std::uint64_t group = 0;
    int count = 0;  // characters of the group read
    DecodeEnd end = DecodeEnd::Complete;
    for (; i < in.size(); ++i) {
        const std::uint8_t c = in[i];
        if (is_pdf_ws(c)) continue;
        if (c == '~') break;  // "~>", or a '~' that can only be the end
        if (c == 'z' && count == 0) {
            for (int k = 0; k < 4; ++k) chunk[n++] = 0;
        } else if (c >= '!' && c <= 'u') {
            group = group * 85 + static_cast<std::uint64_t>(c - '!');
            if (++count < 5) continue;
            // Five characters above "s8W-!" stand for no four bytes.
            if (group > 0xFFFFFFFF) {
                end = DecodeEnd::Malformed;
                count = 0;
                break;
            }
            for (int k = 3; k >= 0; --k) chunk[n++] = static_cast<std::uint8_t>(group >> (8 * k));
            group = 0;
            count = 0;
        } else {
            end = DecodeEnd::Malformed;
            break;
        }
        if (n + 4 > chunk.size() && !flush()) return DecodeEnd::TooLarge;
    }
    if (count == 1) {
        if (end == DecodeEnd::Complete) end = DecodeEnd::Malformed;  // one character is no byte
    } else if (count > 1) {
        // A short group stands for its bytes followed by zeros, padded with 'u'.
        for (int k = count; k < 5; ++k) group = group * 85 + 84;
        if (group > 0xFFFFFFFF) return flush() ? DecodeEnd::Malformed : DecodeEnd::TooLarge;
        for (int k = 0; k < count - 1; ++k)
            chunk[n++] = static_cast<std::uint8_t>(group >> (8 * (3 - k)));
    }
    return flush() ? end : DecodeEnd::TooLarge;
}

}  // namespace vellix
