// Fuzz target: the DEFLATE decoder, with zlib as the oracle for streams it
// accepts, and a complete stream decoded again into a buffer of exactly its
// size (and one byte less). Buffers are exactly their capacity, so a write
// past it is a sanitizer report. The first three bytes choose the capacity
// (at most 4 MiB).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "inflate/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint64_t cap = (data[0] | data[1] << 8 | (data[2] & 0x3Fu) << 16) & 0x3FFFFFu;
    const std::uint8_t* z = data + 3;
    const std::uint64_t zlen = size - 3;
    auto out = std::make_unique_for_overwrite<std::uint8_t[]>(cap);
    std::uint64_t produced = 1;
    const bool ok = vellix::inflate_decompress(z, zlen, out.get(), cap, &produced);
    vfuzz::check(ok || produced == 0, "a failed decode reports nothing produced");
    vfuzz::check(produced <= cap, "output within capacity");
    const vellix::InflateResult run = vellix::inflate_run(z, zlen, out.get(), cap);
    using Stop = vellix::InflateStop;
    vfuzz::check(ok == (run.stop == Stop::Done || run.stop == Stop::Malformed),
                 "both entry points agree");
    if (run.stop == Stop::Done) {
        auto tight = std::make_unique_for_overwrite<std::uint8_t[]>(produced);
        const auto again = vellix::inflate_run(z, zlen, tight.get(), produced);
        vfuzz::check(again.stop == Stop::Done && again.produced == produced, "fits exactly");
        vfuzz::check(std::memcmp(tight.get(), out.get(), produced) == 0, "same bytes again");
        if (produced > 0)
            vfuzz::check(
                vellix::inflate_run(z, zlen, tight.get(), produced - 1).stop == Stop::OutputFull,
                "one byte short is full");
    }
    // A stream zlib decodes completely within cap is valid DEFLATE: ours must agree.
    auto ref = std::make_unique_for_overwrite<std::uint8_t[]>(cap + 1);  // zlib wants room
    uLongf ref_len = static_cast<uLongf>(cap);
    if (uncompress(ref.get(), &ref_len, z, static_cast<uLong>(zlen)) == Z_OK) {
        vfuzz::check(ok && produced == ref_len, "same length as zlib");
        vfuzz::check(std::memcmp(out.get(), ref.get(), ref_len) == 0, "same bytes as zlib");
    }
    return 0;
}
