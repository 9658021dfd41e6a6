// A stream object's data: inflated into the caller's buffer when its
// /Filter names /FlateDecode, otherwise a view of the stored bytes.
#include "load/decoded_stream.h"

#include <algorithm>

#include "inflate/inflate.h"
#include "lex/dict.h"
#include "lex/value.h"
#include "load/object_text.h"

namespace vellix {
namespace {

// Room tried first for L stored bytes; content streams of 50:1 and more are
// common, so a stream that fills it is retried with this factor more.
constexpr std::uint64_t kRoomPerByte = 20;
constexpr std::uint64_t kRoomExtra = 4096;
constexpr std::uint64_t kRoomGrowth = 4;

}  // namespace

bool names_flate(const TextSpan& filter) {
    if (filter.view() == "/FlateDecode") return true;
    if (filter.view().substr(0, 1) != "[") return false;
    ValueTree chain;
    (void)chain.parse(filter);
    for (const ValueView f : chain.root().items())
        if (f.is_name("FlateDecode")) return true;
    return false;
}

std::optional<Bytes> decoded_stream(const PdfDoc& doc, const ObjEntry& e, ByteBuf& dest,
                                    DecodeEnd* damage) {
    if (damage) *damage = DecodeEnd::Complete;
    if (!e.is_stream) return std::nullopt;
    const Bytes img = doc.image();
    if (e.data_off < 0 || e.data_end > ssize(img) || e.data_end - e.data_off <= 0)
        return std::nullopt;
    const auto stored_len = static_cast<std::uint64_t>(e.data_end - e.data_off);
    const std::uint8_t* stored = img.data() + e.data_off;

    ValueTree scratch;
    if (!names_flate(own_entry_span(dict_range(doc, e), "Filter", scratch)))
        return Bytes(stored, stored_len);

    // The decoder gets all the room the buffer has, never less than asked
    // (the output is the same for any room that holds it), and never more
    // than the buffer's limit allows: asking past it would fail the buffer
    // even where the data fits.
    const std::uint64_t start = dest.len();
    const std::uint64_t limit_room = dest.limit() > start + 1 ? dest.limit() - start - 1 : 0;
    const std::uint64_t most = std::min(kInflateMaxCapacity, limit_room);
    std::uint64_t room = std::min(stored_len * kRoomPerByte + kRoomExtra, most);
    for (;;) {
        dest.reserve(room);
        if (!dest.data()) return std::nullopt;
        const std::uint64_t cap = std::min(dest.cap() - start - 1, most);
        const InflateResult r = inflate_run(stored, stored_len, dest.data() + start, cap);
        // A stream cut short (a cut file, a producer that never wrote the
        // final block) is drawn as far as it decodes, as readers draw it,
        // where the caller hears of the damage.
        const bool cut = r.stop == InflateStop::InputExhausted && damage != nullptr;
        if (r.stop == InflateStop::Done || r.stop == InflateStop::Malformed || cut) {
            if (damage && r.stop != InflateStop::Done)
                *damage = cut ? DecodeEnd::CutShort : DecodeEnd::Malformed;
            dest.set_len(start + r.produced);
            return Bytes(dest.data() + start, r.produced);
        }
        dest.set_len(start);  // the decoder wrote over the terminator
        if (r.stop != InflateStop::OutputFull) return std::nullopt;
        if (cap >= most) {
            // More than the buffer's limit or the decoder's 1 GiB can hold:
            // a limit reached, which fails the buffer as an append past its
            // limit does, rather than the data vanishing from a text that
            // then looks whole.
            dest.reserve(dest.limit());
            return std::nullopt;
        }
        room = std::min(cap * kRoomGrowth, most);
    }
}

}  // namespace vellix
