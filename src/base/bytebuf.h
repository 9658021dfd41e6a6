// A growable, always NUL-terminated byte buffer. Storage starts at 1 MiB and
// doubles. When growing fails, or would pass the buffer's limit, the storage
// is released and the buffer is empty again: whoever builds one text in it
// treats the first append after which data() is null as the failure of the
// whole text (failed() stays true from then on).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace vellix {

inline constexpr std::uint64_t kByteBufFirstBlock = 1048576;

class ByteBuf {
  public:
    ByteBuf() = default;
    // limit: the largest capacity the buffer may reach; growth that needs more
    // (contents plus terminator) fails. Capacities are clamped to it, so a
    // limit below 1 MiB makes that the first block.
    explicit ByteBuf(std::uint64_t limit) : limit_(limit) {}

    // Room for n more bytes plus the terminator, or no storage at all.
    void reserve(std::uint64_t n);
    void append(const void* p, std::uint64_t n) {
        // The common case, room for the bytes and the terminator: nothing
        // can fail or move, so none of the checks of the slow path is needed.
        if (data_ && n < cap_ - len_) {
            if (n > 0) std::memmove(data_.get() + len_, p, static_cast<std::size_t>(n));
            len_ += n;
            data_.get()[len_] = 0;
            return;
        }
        append_slow(p, n);
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    // Sets the length (at most capacity - 1) and stores the terminator; used
    // after writing into reserved room directly.
    void set_len(std::uint64_t n);

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::uint64_t len() const { return len_; }
    std::uint64_t cap() const { return cap_; }
    std::string_view view() const {
        return data_ ? std::string_view(reinterpret_cast<const char*>(data_.get()), len_)
                     : std::string_view();
    }
    std::uint64_t limit() const { return limit_; }
    // True once any reservation failed.
    bool failed() const { return failed_; }
    // Drops the contents and the storage; a failed buffer stays failed.
    void release() {
        data_.reset();
        len_ = cap_ = 0;
    }
    // Gives up the storage that holds the contents (from std::malloc, to be
    // freed with std::free; null when there is none); the buffer is empty.
    std::uint8_t* take() {
        len_ = cap_ = 0;
        return data_.release();
    }
    // Empties a buffer that has not failed for a new text bounded by limit,
    // keeping its storage where that is within the new limit: one scratch
    // buffer serves every page instead of a first block allocated per page.
    void reuse(std::uint64_t limit) {
        limit_ = limit;
        if (cap_ > limit_) release();
        len_ = 0;
        if (data_) data_.get()[0] = 0;
    }

  private:
    void append_slow(const void* p, std::uint64_t n);

    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> data_;
    std::uint64_t len_ = 0;
    std::uint64_t cap_ = 0;
    std::uint64_t limit_ = UINT64_MAX;
    bool failed_ = false;
};

// Appends s (without a terminator of its own); same as append(s).
void buf_str(ByteBuf& b, std::string_view s);

}  // namespace vellix
