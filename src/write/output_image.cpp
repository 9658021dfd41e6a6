// Building the output as buffer runs and slices, and listing them in order.
#include "write/output_image.h"

#include <algorithm>
#include <cstring>

#include "crypt/piecewise_encryptor.h"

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

void OutputImage::add_piece(const std::uint8_t* stable, std::uint64_t off, std::uint64_t n,
                            std::int64_t seal) {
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
    pieces_.push_back(Piece{stable, off, n, seal});
    len_ += n;
}

void OutputImage::append_slow(const void* p, std::uint64_t n) {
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
    // Only bytes the buffer holds can be repeated; a failed output holds none.
    if (failed() || buf_.data() == nullptr || off > buf_.len() || n > buf_.len() - off) {
        failed_ = true;
        tail_open_ = false;
        return;
    }
    if (!sliced_ || n < kMinSlice) {
        // The buffer copies from itself safely, even as it grows.
        append(buf_.data() + off, n);
        return;
    }
    if (!room_for(n)) return;
    add_piece(nullptr, off, n);
}

bool OutputImage::append_sealed(Bytes plain, const SliceSeal& seal) {
    if (seal.method == CryptMethod::Identity || seal.cipher == nullptr) {
        append_stable(plain);
        return seal.cipher != nullptr;
    }
    if (!sliced_ || plain.size() < kMinSlice) {
        PiecewiseEncryptor enc(*seal.cipher, seal.method, seal.num, seal.gen, seal.seq);
        std::vector<std::uint8_t> out;
        if (!enc.next(plain, true, out)) {
            failed_ = true;
            tail_open_ = false;
            return false;
        }
        append(out.data(), out.size());
        return true;
    }
    const std::uint64_t n = encrypted_size(seal.method, plain.size());
    if (!room_for(n)) return false;
    seals_.push_back(Sealed{seal, plain.size()});
    add_piece(plain.data(), 0, n, static_cast<std::int64_t>(seals_.size() - 1));
    return true;
}

std::optional<std::vector<OutputImage::Run>> OutputImage::runs_from(std::uint64_t from) const {
    std::vector<Run> runs;
    if (failed() || from > len()) return std::nullopt;
    if (!sliced_) {
        if (buf_.data() == nullptr) return std::nullopt;
        runs.push_back(Run{Bytes(buf_.data() + from, static_cast<std::size_t>(buf_.len() - from))});
        return runs;
    }
    // The tail's pieces, found from the end; the buffer's ones must be the
    // buffer's last bytes, in order, for cut_to to give them back.
    std::uint64_t at = len_;
    std::size_t i = pieces_.size();
    while (i > 0 && at > from) at -= pieces_[--i].len;
    std::uint64_t buffer_next = 0;
    bool buffer_seen = false;
    for (; i < pieces_.size(); ++i) {
        const Piece& p = pieces_[i];
        const std::uint64_t skip = at < from ? from - at : 0;
        at += p.len;
        if (p.seal >= 0) return std::nullopt;
        if (p.stable != nullptr) {
            runs.push_back(
                Run{Bytes(p.stable + skip, static_cast<std::size_t>(p.len - skip)), false});
            continue;
        }
        if (buffer_seen && p.off != buffer_next) return std::nullopt;
        buffer_seen = true;
        buffer_next = p.off + p.len;
        runs.push_back(
            Run{Bytes(buf_.data() + p.off + skip, static_cast<std::size_t>(p.len - skip))});
    }
    if (buffer_seen && buffer_next != buf_.len()) return std::nullopt;
    return runs;
}

void OutputImage::cut_to(std::uint64_t from) {
    cursor_ = 0;
    cursor_at_ = 0;
    if (failed() || from > len()) return;
    if (!sliced_) {
        buf_.set_len(from);
        return;
    }
    std::uint64_t buffer_end = buf_.len();
    while (!pieces_.empty() && len_ > from) {
        Piece& p = pieces_.back();
        const std::uint64_t start = len_ - p.len;
        if (start >= from) {
            if (p.stable == nullptr) buffer_end = p.off;
            len_ = start;
            pieces_.pop_back();
            continue;
        }
        const std::uint64_t keep = from - start;
        if (p.stable == nullptr) buffer_end = p.off + keep;
        p.len = keep;
        len_ = from;
    }
    buf_.set_len(buffer_end);
    tail_open_ = !pieces_.empty() && pieces_.back().stable == nullptr &&
                 pieces_.back().off + pieces_.back().len == buf_.len();
}

std::vector<ByteSlice> OutputImage::slices() const {
    std::vector<ByteSlice> out;
    if (!sliced_) {
        if (buf_.data() != nullptr) out.push_back(ByteSlice{buf_.data(), buf_.len()});
        return out;
    }
    out.reserve(pieces_.size());
    for (const Piece& p : pieces_) {
        if (p.seal >= 0) {
            const Sealed& s = seals_[static_cast<std::size_t>(p.seal)];
            out.push_back(ByteSlice{p.stable, static_cast<std::size_t>(s.plain_len), s.seal});
            continue;
        }
        const std::uint8_t* start = p.stable ? p.stable : buf_.data() + p.off;
        out.push_back(ByteSlice{start, static_cast<std::size_t>(p.len)});
    }
    return out;
}

Bytes OutputImage::run_at(std::uint64_t from, std::uint64_t to) const {
    if (to < from || buf_.data() == nullptr) return {};
    if (!sliced_) {
        if (to > buf_.len()) return {};
        return Bytes(buf_.data() + from, static_cast<std::size_t>(to - from));
    }
    if (from < cursor_at_) cursor_ = 0, cursor_at_ = 0;
    while (cursor_ < pieces_.size() && cursor_at_ + pieces_[cursor_].len <= from)
        cursor_at_ += pieces_[cursor_++].len;
    if (cursor_ == pieces_.size()) return {};
    const Piece& p = pieces_[cursor_];
    if (p.stable != nullptr || to > cursor_at_ + p.len) return {};
    return Bytes(buf_.data() + p.off + (from - cursor_at_), static_cast<std::size_t>(to - from));
}

void OutputImage::drop(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
    cursor_ = 0;
    cursor_at_ = 0;
    if (ranges.empty() || failed()) return;
    if (!sliced_) {
        // Each kept run moves down over the ranges dropped before it.
        std::uint8_t* base = buf_.data();
        std::uint64_t write = ranges.front().first;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const std::uint64_t keep_from = ranges[i].second;
            const std::uint64_t keep_to = i + 1 < ranges.size() ? ranges[i + 1].first : buf_.len();
            if (keep_to > keep_from && write != keep_from)
                std::memmove(base + write, base + keep_from, keep_to - keep_from);
            write += keep_to - keep_from;
        }
        buf_.set_len(write);
        return;
    }
    std::vector<Piece> old;
    old.swap(pieces_);
    len_ = 0;
    std::uint64_t at = 0;  // where the piece starts in the output before the drop
    std::size_t r = 0;
    for (const Piece& p : old) {
        std::uint64_t from = at;
        const std::uint64_t end = at + p.len;
        if (p.seal >= 0) {
            // Encrypted as a whole: kept whole, or dropped whole.
            while (r < ranges.size() && ranges[r].second <= from) ++r;
            const bool touched = r < ranges.size() && ranges[r].first < end;
            if (!touched) {
                add_piece(p.stable, 0, p.len, p.seal);
            } else if (ranges[r].first > from || ranges[r].second < end) {
                failed_ = true;
            }
            at = end;
            continue;
        }
        while (from < end) {
            while (r < ranges.size() && ranges[r].second <= from) ++r;
            // [from, stop) is kept, then the range at stop is skipped.
            const std::uint64_t stop =
                r < ranges.size() ? std::min(end, std::max(from, ranges[r].first)) : end;
            if (stop > from) {
                const std::uint64_t skip = from - at;
                add_piece(p.stable ? p.stable + skip : nullptr, p.stable ? 0 : p.off + skip,
                          stop - from);
            }
            from = r < ranges.size() && stop < end ? std::min(end, ranges[r].second) : end;
        }
        at = end;
    }
    // Appends extend the last piece only when it still ends the buffer.
    tail_open_ = !pieces_.empty() && pieces_.back().stable == nullptr &&
                 pieces_.back().off + pieces_.back().len == buf_.len() && !failed();
}

}  // namespace vellix
