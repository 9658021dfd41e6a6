// RunLengthDecode.
#include "inflate/run_length.h"

#include <array>
#include <cstring>

namespace vellix {

DecodeEnd run_length_decode(Bytes in, ByteBuf& out) {
    std::array<std::uint8_t, 128> run{};
    std::size_t i = 0;
    while (i < in.size()) {
        const std::uint8_t len = in[i++];
        if (len == 128) return DecodeEnd::Complete;
        if (len < 128) {
            const std::size_t want = std::size_t{len} + 1;
            const std::size_t have = std::min(want, in.size() - i);
            out.append(in.data() + i, have);
            i += have;
            if (out.failed()) return DecodeEnd::TooLarge;
            if (have < want) return DecodeEnd::CutShort;
        } else {
            if (i >= in.size()) return DecodeEnd::CutShort;
            std::memset(run.data(), in[i++], run.size());
            out.append(run.data(), 257 - std::size_t{len});
            if (out.failed()) return DecodeEnd::TooLarge;
        }
    }
    return DecodeEnd::Complete;
}

}  // namespace vellix
