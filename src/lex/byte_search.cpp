// Substring search: candidates by the pattern's first and last byte, sixteen
// or eight start positions at a time, then a full compare.
#include "lex/byte_search.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellix {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;

std::uint64_t load_word(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The high bit of each byte of x that is zero, and no other bit: the sum
// cannot carry from one byte into the next.
std::uint64_t zero_bytes(std::uint64_t x) {
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The lowest-addressed byte flagged in a nonzero mask of zero_bytes.
int first_flagged(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::countr_zero(mask) / 8;
    } else {
        return std::countl_zero(mask) / 8;
    }
}

// Clears the flag first_flagged found.
std::uint64_t drop_first(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return mask & (mask - 1);
    } else {
        return mask & ~(std::uint64_t{1} << (63 - std::countl_zero(mask)));
    }
}

// Whether the n bytes at a and b agree: short middles (most patterns here
// are keywords and names of a few bytes) are compared in line.
bool same_middle(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    if (n > 8) return std::memcmp(a, b, n) == 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (a[k] != b[k]) return false;
    }
    return true;
}

}  // namespace

std::int64_t search_bytes(Bytes buf, std::int64_t from, std::int64_t to, std::string_view pat) {
    const std::int64_t len = to < ssize(buf) ? to : ssize(buf);
    const auto m = static_cast<std::int64_t>(pat.size());
    if (m == 0) return -1;
    std::int64_t i = from < 0 ? 0 : from;
    if (i > len - m) return -1;
    const std::uint8_t* p = buf.data();
    const auto* q = reinterpret_cast<const std::uint8_t*>(pat.data());
    if (m == 1) {
        const void* hit = std::memchr(p + i, q[0], static_cast<std::size_t>(len - i));
        return hit ? static_cast<const std::uint8_t*>(hit) - p : -1;
    }
    // Many start positions at a time: a candidate has the pattern's first
    // byte at its start and its last byte m - 1 further on; only those are
    // compared in full. Sixteen at a time where the processor has the
    // instructions for it, then eight in a word, then one by one.
#if defined(__SSE2__)
    {
        const __m128i f = _mm_set1_epi8(static_cast<char>(q[0]));
        const __m128i l = _mm_set1_epi8(static_cast<char>(q[m - 1]));
        for (; i + m - 1 + 16 <= len; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
            auto hits = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(z, l))));
            while (hits != 0) {
                const std::int64_t j = i + std::countr_zero(hits);
                if (same_middle(p + j + 1, q + 1, static_cast<std::size_t>(m - 2))) return j;
                hits &= hits - 1;
            }
        }
    }
#endif
    const std::uint64_t first = kOnes * q[0];
    const std::uint64_t last = kOnes * q[m - 1];
    const std::size_t middle = static_cast<std::size_t>(m - 2);
    for (; i + m - 1 + 8 <= len; i += 8) {
        std::uint64_t hits =
            zero_bytes(load_word(p + i) ^ first) & zero_bytes(load_word(p + i + m - 1) ^ last);
        while (hits != 0) {
            const std::int64_t j = i + first_flagged(hits);
            if (same_middle(p + j + 1, q + 1, middle)) return j;
            hits = drop_first(hits);
        }
    }
    for (; i <= len - m; ++i) {
        if (p[i] == q[0] && std::memcmp(p + i + 1, q + 1, static_cast<std::size_t>(m - 1)) == 0)
            return i;
    }
    return -1;
}

}  // namespace vellix
