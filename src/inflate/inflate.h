// zlib (RFC 1950) wrapped DEFLATE (RFC 1951) decoding of a whole stream held
// in memory into a caller's buffer of fixed capacity.
#pragma once

#include <cstdint>

namespace vellix {

// The largest output capacity the decoder accepts (1 GiB).
inline constexpr std::uint64_t kInflateMaxCapacity = 0x40000000;

// Why decoding stopped.
enum class InflateStop {
    Done,            // the final block ended
    Malformed,       // bad compressed data; the bytes before it are the output
    OutputFull,      // the next literal, copy or stored block does not fit
    InputExhausted,  // the data ends inside a block
    BadHeader,       // too short, method not 8, preset dictionary, or capacity too large
};

struct InflateResult {
    InflateStop stop;
    std::uint64_t produced;  // bytes written to out
};

// Decodes and says why it stopped; `produced` counts the bytes of output.
// Bytes of out past them, up to out_cap, may have been overwritten (copies
// run in whole words when there is room); nothing past out_cap is touched.
InflateResult inflate_run(const std::uint8_t* zstream, std::uint64_t zstream_len, std::uint8_t* out,
                          std::uint64_t out_cap);

// True when decoding ended at the final block or on malformed data
// (*produced = the bytes written before it); false when nothing usable was
// produced (header refused, input ends inside a block, output full;
// *produced = 0).
[[nodiscard]] bool inflate_decompress(const std::uint8_t* zstream, std::uint64_t zstream_len,
                                      std::uint8_t* out_bytes, std::uint64_t out_cap,
                                      std::uint64_t* produced);

}  // namespace vellix
