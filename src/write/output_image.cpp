// Building the output as buffer runs and slices, and listing them in order.
#include "write/output_image.h"

namespace vellix {

OutputImage::OutputImage(ByteBuf& buf, bool sliced) : buf_(buf), sliced_(sliced) {}

bool OutputImage::room_for(std::uint64_t n) {
    // The rule of the flat buffer: the bytes and a terminator within the limit.
    if (failed() || n > UINT64_MAX - 1 - len_ || len_ + n + 1 > buf_.limit()) {
        failed_ = true;
        tail_open_ = false;
        buf_.release();
        return false;
    }
    return true;
}

void OutputImage::add_piece(const std::uint8_t* stable, std::uint64_t off, std::uint64_t n) {
    if (n == 0) return;
    tail_open_ = stable == nullptr && off + n == buf_.len() && !failed();
    if (!pieces_.empty()) {
        Piece& last = pieces_.back();
        if (stable == nullptr && last.stable == nullptr && last.off + last.len == off) {
            last.len += n;
            len_ += n;
            return;
        }
    }
    pieces_.push_back(Piece{stable, off, n});
    len_ += n;
}

void OutputImage::append_slow(const void* p, std::uint64_t n) {
    if (!sliced_) {
        buf_.append(p, n);
        return;
    }
    if (!room_for(n)) return;
    const std::uint64_t off = buf_.len();
    buf_.append(p, n);
    if (buf_.failed()) {
        tail_open_ = false;
        return;
    }
    add_piece(nullptr, off, n);
}

void OutputImage::append_stable(Bytes b) {
    if (!sliced_ || b.size() < kMinSlice) {
        append(b.data(), b.size());
        return;
    }
    if (!room_for(b.size())) return;
    add_piece(b.data(), 0, b.size());
}

void OutputImage::append_again(std::uint64_t off, std::uint64_t n) {
    // A failed image has no bytes to repeat; it stays failed.
    if (failed()) return;
    if (!sliced_ || n < kMinSlice) {
        // The buffer copies from itself safely, even as it grows.
        append(buf_.data() + off, n);
        return;
    }
    if (!room_for(n)) return;
    add_piece(nullptr, off, n);
}

std::vector<ByteSlice> OutputImage::slices() const {
    std::vector<ByteSlice> out;
    if (!sliced_) {
        if (buf_.data() != nullptr) out.push_back(ByteSlice{buf_.data(), buf_.len()});
        return out;
    }
    out.reserve(pieces_.size());
    for (const Piece& p : pieces_) {
        const std::uint8_t* start = p.stable ? p.stable : buf_.data() + p.off;
        out.push_back(ByteSlice{start, static_cast<std::size_t>(p.len)});
    }
    return out;
}

}  // namespace vellix
