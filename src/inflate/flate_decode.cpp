// FlateDecode into a growing buffer.
#include "inflate/flate_decode.h"

#include <algorithm>

#include "inflate/inflate.h"

namespace vellix {
namespace {

// Room tried first per stored byte, and the growth of each retry.
constexpr std::uint64_t kRoomPerByte = 20;
constexpr std::uint64_t kRoomExtra = 4096;
constexpr std::uint64_t kRoomGrowth = 4;

}  // namespace

DecodeEnd flate_decode(Bytes in, ByteBuf& out) {
    const std::uint64_t start = out.len();
    const std::uint64_t limit_room = out.limit() > start + 1 ? out.limit() - start - 1 : 0;
    const std::uint64_t most = std::min(kInflateMaxCapacity, limit_room);
    std::uint64_t room = std::min(std::uint64_t{in.size()} * kRoomPerByte + kRoomExtra, most);
    for (;;) {
        out.reserve(room);
        if (!out.data()) return DecodeEnd::TooLarge;
        const std::uint64_t cap = std::min(out.cap() - start - 1, most);
        const InflateResult r = inflate_run(in.data(), in.size(), out.data() + start, cap);
        switch (r.stop) {
            case InflateStop::Done:
                out.set_len(start + r.produced);
                return DecodeEnd::Complete;
            case InflateStop::InputExhausted:
                out.set_len(start + r.produced);
                return DecodeEnd::CutShort;
            case InflateStop::Malformed:
                out.set_len(start + r.produced);
                return DecodeEnd::Malformed;
            case InflateStop::BadHeader:
                out.set_len(start);
                return DecodeEnd::Malformed;
            case InflateStop::OutputFull:
                break;
        }
        out.set_len(start);  // the decoder wrote over the terminator
        if (cap >= most) return DecodeEnd::TooLarge;
        room = std::min(cap * kRoomGrowth, most);
    }
}

}  // namespace vellix
