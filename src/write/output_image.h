// The output file as it is built: text goes into a byte buffer, and long
// runs that lie unchanged in stable memory (stream data of the input image)
// or that the buffer already holds (content shared by pages) can stay where
// they are, as slices of a list written with writev. The flat form copies
// everything into the buffer, for callers that need one contiguous image.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytebuf.h"
#include "base/format_number.h"
#include "lex/bytes.h"
#include "write/slice_write.h"

namespace vellix {

// Runs shorter than this are copied: a slice costs more than their bytes.
inline constexpr std::uint64_t kMinSlice = 64 * 1024;

class OutputImage {
  public:
    // buf must be empty; its limit bounds the whole output (every slice
    // counted), and growth past it fails the output as the buffer would.
    OutputImage(ByteBuf& buf, bool sliced);
    OutputImage(const OutputImage&) = delete;
    OutputImage& operator=(const OutputImage&) = delete;

    void append(const void* p, std::uint64_t n) {
        if (!sliced_) {
            buf_.append(p, n);
            return;
        }
        // Most appends are short text after text: they extend the last run.
        // (len_ stays below the limit, so this is len_ + n + 1 <= limit.)
        if (tail_open_ && n < buf_.limit() - len_) {
            buf_.append(p, n);
            pieces_.back().len += n;
            len_ += n;
            tail_open_ = buf_.data() != nullptr;
            return;
        }
        append_slow(p, n);
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void append(Bytes b) { append(b.data(), b.size()); }
    // The number texts of base/format_number.h, with no string between.
    void append_ld(std::int64_t v) {
        char text[kNumberMax];
        append(text, put_ld(text, v));
    }
    void append_f(double v) {
        char text[kNumberMax];
        append(text, put_f(text, v));
    }
    // Bytes that stay valid and unchanged for as long as the output is
    // used, such as the input image.
    void append_stable(Bytes b);
    // The n bytes the buffer holds at [off, off + n), once more.
    void append_again(std::uint64_t off, std::uint64_t n);
    // Stable bytes as seal encrypts them: in a sliced output they stay
    // where they lie and are encrypted as the file is written; otherwise
    // (and when short) their encryption is appended now. False (the output
    // failed) when the cipher refuses its key.
    bool append_sealed(Bytes plain, const SliceSeal& seal);

    // One run of the output's last bytes: in the buffer, or lying elsewhere.
    struct Run {
        Bytes bytes;
        bool in_buffer = true;
    };
    // The output from from on, as runs in order; nothing when a part of it
    // is sealed or repeats earlier bytes of the buffer, which cut_to could
    // not give back.
    std::optional<std::vector<Run>> runs_from(std::uint64_t from) const;
    // Takes the output from from on away (runs_from must have answered for
    // from): what is appended next starts at from.
    void cut_to(std::uint64_t from);

    // The output's length so far, slices included.
    std::uint64_t len() const { return sliced_ ? len_ : buf_.len(); }
    bool failed() const { return failed_ || buf_.failed(); }
    const ByteBuf& buf() const { return buf_; }
    // The buffer, for passes that work on the output as one image; only a
    // flat output may be handed to them.
    ByteBuf& flat() { return buf_; }

    // The whole output in order; valid until the next append.
    std::vector<ByteSlice> slices() const;

    // The output's bytes [from, to) when they lie in one run of the buffer,
    // else empty (a slice lies within). Cheapest when asked in rising order.
    Bytes run_at(std::uint64_t from, std::uint64_t to) const;
    // Takes the ranges (rising, apart, each [from, to) of the output) out of
    // the output; what follows each moves up. Slices stay where they lie.
    void drop(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges);

  private:
    void append_slow(const void* p, std::uint64_t n);
    // False (and the output failed) when n more bytes would pass the limit.
    bool room_for(std::uint64_t n);
    void add_piece(const std::uint8_t* stable, std::uint64_t off, std::uint64_t n,
                   std::int64_t seal = -1);

    struct Piece {
        const std::uint8_t* stable;  // null: the buffer's bytes from off
        std::uint64_t off;
        std::uint64_t len;       // in the file (a sealed piece's encrypted length)
        std::int64_t seal = -1;  // an index into seals_: stable holds its plain bytes
    };
    struct Sealed {
        SliceSeal seal;
        std::uint64_t plain_len;
    };
    std::deque<Sealed> seals_;
    ByteBuf& buf_;
    bool sliced_;
    bool failed_ = false;
    // The last piece is the buffer's and ends where the buffer does (and
    // nothing has failed): an append may simply extend it.
    bool tail_open_ = false;
    std::uint64_t len_ = 0;
    std::vector<Piece> pieces_;
    // run_at's place: the piece it last looked in and where that starts.
    mutable std::size_t cursor_ = 0;
    mutable std::uint64_t cursor_at_ = 0;
};

}  // namespace vellix
