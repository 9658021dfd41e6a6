// Flate compression through the system zlib.
#include "write/flate_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace vellix {
namespace {

// zlib counts in 32-bit unsigned: larger parts are fed in slices.
constexpr std::uint64_t kSlice = std::uint64_t{1} << 30;

// Owns a z_stream set up for deflate.
class Deflater {
  public:
    explicit Deflater(Effort effort) { ok_ = deflateInit(&z_, static_cast<int>(effort)) == Z_OK; }
    ~Deflater() {
        if (ok_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool ok() const { return ok_; }
    // Feeds in (finishing the stream when finish), appending what comes out.
    bool feed(Bytes in, bool finish, ByteBuf& out);

  private:
    z_stream z_{};
    bool ok_ = false;
};

bool Deflater::feed(Bytes in, bool finish, ByteBuf& out) {
    std::uint64_t done = 0;
    for (;;) {
        const std::uint64_t left = in.size() - done;
        const std::uint64_t take = std::min(left, kSlice);
        // zlib does not write through next_in; its interface lacks const.
        z_.next_in = const_cast<Bytef*>(in.data() + done);
        z_.avail_in = static_cast<uInt>(take);
        const bool last = finish && take == left;
        int rc = Z_OK;
        do {
            const std::uint64_t room = deflateBound(&z_, z_.avail_in) + 64;
            out.reserve(room);
            if (out.data() == nullptr) return false;
            z_.next_out = out.data() + out.len();
            z_.avail_out = static_cast<uInt>(std::min(room, out.cap() - out.len() - 1));
            const uInt before = z_.avail_out;
            rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) return false;
            out.set_len(out.len() + (before - z_.avail_out));
        } while (last ? rc != Z_STREAM_END : z_.avail_out == 0);
        done += take - z_.avail_in;
        if (done >= in.size()) return true;
    }
}

}  // namespace

bool deflate_parts(std::initializer_list<Bytes> parts, ByteBuf& out, Effort effort) {
    Deflater d(effort);
    if (!d.ok()) return false;
    const Bytes* last = parts.size() > 0 ? parts.end() - 1 : nullptr;
    if (last == nullptr) return d.feed(Bytes(), true, out);
    for (const Bytes* p = parts.begin(); p != parts.end(); ++p)
        if (!d.feed(*p, p == last, out)) return false;
    return true;
}

}  // namespace vellix
