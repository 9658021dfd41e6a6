// ByteBuf growth: a 1 MiB first block, then doubling, and the failure rule
// that empties the buffer for good.
#include "base/bytebuf.h"

#include <cstring>
#include <functional>

namespace vellix {

void ByteBuf::reserve(std::uint64_t n) {
    if (failed_) return;
    auto fail = [this] {
        data_.reset();
        len_ = cap_ = 0;
        failed_ = true;
    };
    // len + n + 1 must not wrap, nor pass the limit.
    if (n > UINT64_MAX - 1 - len_ || len_ + n + 1 > limit_) {
        fail();
        return;
    }
    const std::uint64_t need = len_ + n + 1;
    if (!data_) {
        const std::uint64_t first = kByteBufFirstBlock < limit_ ? kByteBufFirstBlock : limit_;
        data_.reset(static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(first))));
        if (!data_) {
            fail();
            return;
        }
        cap_ = first;
        len_ = 0;
        data_.get()[0] = 0;
    }
    if (need <= cap_) return;
    std::uint64_t cap = cap_;
    while (cap < need) cap = cap > UINT64_MAX / 2 ? UINT64_MAX : cap * 2;
    if (cap > limit_) cap = limit_;
    void* grown = std::realloc(data_.get(), static_cast<std::size_t>(cap));
    if (!grown) {
        fail();  // the old block is released here
        return;
    }
    (void)data_.release();
    data_.reset(static_cast<std::uint8_t*>(grown));
    cap_ = cap;
}

void ByteBuf::append_slow(const void* p, std::uint64_t n) {
    // Growing moves the storage: remember where a source inside it sits.
    const auto* src = static_cast<const std::uint8_t*>(p);
    const std::uint8_t* old = data_.get();
    const std::less<const std::uint8_t*> before;
    const bool inside = old && n > 0 && !before(src, old) && before(src, old + cap_);
    const std::uint64_t offset = inside ? static_cast<std::uint64_t>(src - old) : 0;
    reserve(n);
    if (!data_) return;
    if (n > 0) {
        if (inside) src = data_.get() + offset;
        std::memmove(data_.get() + len_, src, static_cast<std::size_t>(n));
    }
    len_ += n;
    data_.get()[len_] = 0;
}

void ByteBuf::set_len(std::uint64_t n) {
    if (!data_) return;
    len_ = n < cap_ ? n : cap_ - 1;
    data_.get()[len_] = 0;
}

void buf_str(ByteBuf& b, std::string_view s) {
    b.append(s);
}

}  // namespace vellix
