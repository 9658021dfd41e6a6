// zlib's deflate with a chosen level, strategy, window, memory level and
// sync flushes, for streams of every block kind.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace vtest {

struct Deflate {
    int level = 6;
    int strategy = Z_DEFAULT_STRATEGY;
    int window_bits = 15;
    int mem_level = 8;
    std::size_t flush_every = 0;  // a Z_SYNC_FLUSH after every so many input bytes
};

inline std::string deflate_with(const std::string& in, const Deflate& d) {
    z_stream z{};
    if (deflateInit2(&z, d.level, Z_DEFLATED, d.window_bits, d.mem_level, d.strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out;
    std::vector<unsigned char> chunk(1 << 16);
    std::size_t pos = 0;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t step = d.flush_every ? d.flush_every : in.size();
        const std::size_t n = std::min(step, in.size() - pos);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + pos));
        z.avail_in = static_cast<uInt>(n);
        pos += n;
        flush = pos == in.size() ? Z_FINISH : Z_SYNC_FLUSH;
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(chunk.data()), chunk.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

}  // namespace vtest
