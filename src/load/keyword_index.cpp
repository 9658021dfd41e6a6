// Building and querying the sorted keyword and name positions.
#include "load/keyword_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "lex/tokens.h"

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

}  // namespace

std::int64_t find_bytes(Bytes buf, std::int64_t from, std::string_view pat) {
    const std::int64_t len = ssize(buf);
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
    // Eight start positions at a time: a candidate has the pattern's first
    // byte at its start and its last byte m - 1 further on; only those are
    // compared in full. One call costs the bytes it passes over and no
    // set-up, so calling once per hit stays linear in the file.
    const std::uint64_t first = kOnes * q[0];
    const std::uint64_t last = kOnes * q[m - 1];
    const std::size_t middle = static_cast<std::size_t>(m - 2);
    for (; i + m - 1 + 8 <= len; i += 8) {
        std::uint64_t hits =
            zero_bytes(load_word(p + i) ^ first) & zero_bytes(load_word(p + i + m - 1) ^ last);
        while (hits != 0) {
            const std::int64_t j = i + first_flagged(hits);
            if (std::memcmp(p + j + 1, q + 1, middle) == 0) return j;
            hits = drop_first(hits);
        }
    }
    for (; i <= len - m; ++i) {
        if (p[i] == q[0] && std::memcmp(p + i + 1, q + 1, static_cast<std::size_t>(m - 1)) == 0)
            return i;
    }
    return -1;
}

KeywordIndex KeywordIndex::of_keyword(Bytes buf, std::string_view kw) {
    KeywordIndex idx;
    for (std::int64_t p = find_bytes(buf, 0, kw); p >= 0; p = find_bytes(buf, p + 1, kw)) {
        if (kw_at(buf, p, kw)) idx.pos_.push_back(p);
    }
    return idx;
}

KeywordIndex KeywordIndex::of_name(Bytes buf, std::string_view name) {
    KeywordIndex idx;
    const std::int64_t len = ssize(buf);
    for (std::int64_t p = find_name(buf, 0, len, name); p >= 0;
         p = find_name(buf, p + 1, len, name)) {
        idx.pos_.push_back(p);
    }
    return idx;
}

std::int64_t KeywordIndex::first_from(std::int64_t from) const {
    const auto it = std::lower_bound(pos_.begin(), pos_.end(), from);
    return it == pos_.end() ? -1 : *it;
}

std::int64_t KeywordIndex::first_within(std::int64_t from, std::int64_t to,
                                        std::int64_t width) const {
    const std::int64_t p = first_from(from);
    return p >= 0 && p + width <= to ? p : -1;
}

}  // namespace vellix
