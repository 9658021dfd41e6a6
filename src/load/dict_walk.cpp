// The budgeted walk over one dictionary: "<<" and ">>" counted, strings and
// comments stepped over as the tokenizer reads them, a lone '>' an ordinary
// byte, a '<', '>' or '(' as the very last byte the end.
#include "load/dict_walk.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lex/token.h"
#include "lex/tokens.h"

namespace vellix {

namespace {

// Bytes walked between budget checks: small enough that a walk stops soon
// after the budget runs out, large enough that checking costs nothing.
constexpr std::int64_t kChunk = 4096;

// The bytes the walk acts on; every other byte is a step of one.
constexpr bool is_walk_stop(std::uint8_t c) {
    return c == '<' || c == '>' || c == '(' || c == '%';
}

// The first position in [i, stop) that holds a byte the walk acts on, or
// stop: sixteen bytes at a time where the processor has the instructions.
std::int64_t next_walk_stop(const std::uint8_t* p, std::int64_t i, std::int64_t stop) {
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), op = _mm_set1_epi8('(');
    const __m128i pc = _mm_set1_epi8('%');
    for (; i + 16 <= stop; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, op), _mm_cmpeq_epi8(v, pc)));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) return i + std::countr_zero(mask);
    }
#endif
    while (i < stop && !is_walk_stop(p[i])) ++i;
    return i;
}

class Walker {
  public:
    Walker(Bytes buf, std::int64_t pos, WalkBudget& budget)
        : buf_(buf), len_(ssize(buf)), paid_to_(pos), pos_(pos), budget_(budget) {}
    // The bytes walked since the last check are paid for as well.
    ~Walker() { budget_.take(pos_ - paid_to_); }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    std::uint8_t at(std::int64_t i) const { return buf_[static_cast<std::size_t>(i)]; }
    std::int64_t len() const { return len_; }

    // The first position whose payment takes from the budget.
    std::int64_t next_due() const { return paid_to_ + kChunk; }

    // False once the budget is spent; called at least every kChunk bytes.
    bool pay(std::int64_t upto) {
        pos_ = upto;
        if (upto - paid_to_ < kChunk) return true;
        const bool ok = budget_.take(upto - paid_to_);
        paid_to_ = upto;
        return ok;
    }

    // Position after the ')' closing a string whose '(' is just before i,
    // or -1 when it runs to the end (or the budget does).
    std::int64_t skip_string(std::int64_t i) {
        const std::int64_t end = literal_string_end(buf_, i - 1, len_);
        if (end < 0) {
            pay(len_);
            return -1;
        }
        return pay(end) ? end : -1;
    }

    // Position after a hex string or at the end of a comment (whose first
    // byte is at i), or -1 when it runs to the end (or the budget does).
    std::int64_t skip_hex_or_comment(std::int64_t i) {
        const std::int64_t end =
            at(i) == '<' ? hex_string_end(buf_, i, len_) : comment_end(buf_, i, len_);
        if (end < 0) {
            pay(len_);
            return -1;
        }
        return pay(end) ? end : -1;
    }

  private:
    Bytes buf_;
    std::int64_t len_;
    std::int64_t paid_to_;
    std::int64_t pos_;
    WalkBudget& budget_;
};

}  // namespace

std::int64_t stream_kw_after(Bytes buf, std::int64_t pos, WalkBudget& budget) {
    if (pos < 0 || pos >= ssize(buf) || budget.left() <= 0) return -1;
    Walker w(buf, pos, budget);
    const std::int64_t len = w.len();
    // The depth is tested only after a decrement, so a ">>" before any "<<"
    // takes it below zero and the walk goes on.
    std::int64_t depth = 0;
    std::int64_t i = pos;
    while (i < len) {
        if (!w.pay(i)) return -1;
        // A run of ordinary bytes in one loop, up to where the next payment
        // falls due: the payments and the walk's result are those of a walk
        // byte by byte.
        if (!is_walk_stop(w.at(i))) {
            i = next_walk_stop(buf.data(), i, std::min(len, w.next_due()));
            if (i == len) {
                w.pay(len - 1);
                break;
            }
            continue;
        }
        const std::uint8_t c = w.at(i);
        if ((c == '<' || c == '>' || c == '(') && i + 1 >= len) return -1;
        if (c == '<') {
            if (w.at(i + 1) == '<') {
                ++depth;
                i += 2;
            } else {
                i = w.skip_hex_or_comment(i);
                if (i < 0) return -1;
            }
        } else if (c == '>') {
            if (w.at(i + 1) != '>') {
                ++i;
            } else if (--depth == 0) {
                const std::int64_t k = skip_ws(buf, i + 2, len);
                w.pay(k);
                return kw_at(buf, k, "stream") ? k : -1;
            } else {
                i += 2;
            }
        } else if (c == '(') {
            i = w.skip_string(i + 1);
            if (i < 0) return -1;
        } else if (c == '%') {
            i = w.skip_hex_or_comment(i);
            if (i < 0) return -1;
        } else {
            ++i;
        }
    }
    return -1;
}

std::int64_t stream_kw_after(Bytes buf, std::int64_t pos) {
    WalkBudget unbounded(INT64_MAX);
    return stream_kw_after(buf, pos, unbounded);
}

}  // namespace vellix
