// Fuzz target: the filter chain. The input is the /Filter value on its first
// line, the /DecodeParms value on its second, and the stream data after; the
// chain decodes into a buffer limited to 1 MiB. Checks: the output stays
// within the limit, a limit reached (and only that) fails the buffer, and
// the bytes the buffer held before are kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytebuf.h"
#include "fuzz_check.h"
#include "inflate/filter_chain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t a = in.find('\n');
    if (a == std::string_view::npos) return 0;
    const std::size_t b = in.find('\n', a + 1);
    if (b == std::string_view::npos) return 0;
    const auto steps = vellix::filter_steps(in.substr(0, a), in.substr(a + 1, b - a - 1));
    if (!steps || vellix::undecodable_step(*steps)) return 0;
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 20;
    vellix::ByteBuf out(kLimit);
    out.append("x", 1);  // decoded data is appended behind what the buffer holds
    const vellix::Bytes stream(data + b + 1, size - b - 1);
    const vellix::ChainEnd end = vellix::decode_steps(*steps, stream, out);
    vfuzz::check(out.len() < kLimit, "output within the limit");
    vfuzz::check((end.end == vellix::DecodeEnd::TooLarge) == out.failed(),
                 "the limit reached, and only then, fails the buffer");
    if (!out.failed()) vfuzz::check(out.view()[0] == 'x', "what the buffer held stays");
    return 0;
}
