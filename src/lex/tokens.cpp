// Keyword and name searches and the two integer readers over raw PDF bytes.
#include "lex/tokens.h"

#include <cstring>

#include "lex/byte_search.h"

namespace vellix {

namespace {

// Names up to this long are searched for with their slash as one pattern.
constexpr std::int64_t kFastNameLen = 31;

const std::uint8_t* at(Bytes buf, std::int64_t pos) {
    return buf.data() + pos;
}

bool same_bytes(Bytes buf, std::int64_t pos, std::string_view s) {
    return s.empty() || std::memcmp(at(buf, pos), s.data(), s.size()) == 0;
}

// The keyword boundary rule once the bytes are known to match at pos; the
// byte before pos is examined whatever position the search started from.
bool kw_bounded(Bytes buf, std::int64_t pos, std::int64_t k) {
    const std::int64_t len = ssize(buf);
    if (pos > 0 && is_alnum(buf[static_cast<std::size_t>(pos - 1)])) return false;
    return pos + k == len || !is_alnum(buf[static_cast<std::size_t>(pos + k)]);
}

struct Digits {
    std::int64_t value = 0;
    std::int64_t end = 0;  // position after the last digit
    bool any = false;
};

// Reads the digit run at i. Leading zeros do not count towards the digit
// limit; a run with more significant digits saturates instead of wrapping,
// so it never turns into a plausible object number or length.
Digits read_digits(Bytes buf, std::int64_t i) {
    const std::int64_t len = ssize(buf);
    Digits d;
    int significant = 0;
    while (i < len && is_digit(buf[static_cast<std::size_t>(i)])) {
        const int digit = buf[static_cast<std::size_t>(i)] - '0';
        d.any = true;
        if (significant > 0 || digit != 0) ++significant;
        if (significant > kMaxIntDigits) {
            d.value = kIntSaturated;
        } else {
            d.value = d.value * 10 + digit;
        }
        ++i;
    }
    d.end = i;
    return d;
}

}  // namespace

std::int64_t skip_ws(Bytes buf, std::int64_t pos, std::int64_t end) {
    if (pos < 0) return pos;
    if (end > ssize(buf)) end = ssize(buf);
    while (pos < end && is_pdf_ws(buf[static_cast<std::size_t>(pos)])) ++pos;
    return pos;
}

std::int64_t find_kw(Bytes buf, std::int64_t from, std::string_view kw) {
    const std::int64_t len = ssize(buf);
    const std::int64_t k = static_cast<std::int64_t>(kw.size());
    if (k == 0) return -1;
    std::int64_t i = from < 0 ? 0 : from;
    // Candidates come in increasing order, so checking each one in turn
    // gives the first match of a byte-by-byte scan. (The search sets up
    // nothing per call and passes over plain bytes many at a time: a
    // search for the last trailer reads a whole image file.)
    while (i <= len - k) {
        const std::int64_t p = search_bytes(buf, i, len, kw);
        if (p < 0) return -1;
        if (kw_bounded(buf, p, k)) return p;
        i = p + 1;
    }
    return -1;
}

bool kw_at(Bytes buf, std::int64_t pos, std::string_view kw) {
    const std::int64_t k = static_cast<std::int64_t>(kw.size());
    if (pos < 0 || k == 0 || pos > ssize(buf) - k) return false;
    return same_bytes(buf, pos, kw) && kw_bounded(buf, pos, k);
}

std::int64_t find_name(Bytes buf, std::int64_t from, std::int64_t to, std::string_view name) {
    const std::int64_t w = to < ssize(buf) ? to : ssize(buf);
    const std::int64_t m = static_cast<std::int64_t>(name.size());
    std::int64_t p = from < 0 ? 0 : from;
    // The slash and the name are searched for as one pattern, which passes
    // over the bytes between hits many at a time; a hit is a token when the
    // name ends there.
    char pat[kFastNameLen + 1];
    if (m > 0 && m <= kFastNameLen) {
        pat[0] = '/';
        std::memcpy(pat + 1, name.data(), name.size());
        const std::string_view slashed(pat, name.size() + 1);
        for (p = search_bytes(buf, p, w, slashed); p >= 0;
             p = search_bytes(buf, p + 1, w, slashed)) {
            const std::int64_t after = p + 1 + m;
            if (after == w || !continues_name(buf[static_cast<std::size_t>(after)])) return p;
        }
        return -1;
    }
    // Only slashes can start a token: jump from one to the next.
    while (p + 1 + m <= w) {
        const void* hit = std::memchr(at(buf, p), '/', static_cast<std::size_t>(w - m - p));
        if (!hit) return -1;
        p = static_cast<const std::uint8_t*>(hit) - buf.data();
        const std::int64_t after = p + 1 + m;
        if (same_bytes(buf, p + 1, name) &&
            (after == w || !continues_name(buf[static_cast<std::size_t>(after)]))) {
            return p;
        }
        ++p;
    }
    return -1;
}

std::int64_t parse_int_at(Bytes buf, std::int64_t& pos) {
    const std::int64_t len = ssize(buf);
    std::int64_t i = pos;
    if (i < 0 || i >= len) return -1;
    i = skip_ws(buf, i, len);
    if (i >= len) return -1;
    bool negative = false;
    if (buf[static_cast<std::size_t>(i)] == '-') {
        negative = true;
        if (++i >= len) return -1;
    }
    const Digits d = read_digits(buf, i);
    if (!d.any) return -1;
    pos = d.end;
    return negative ? -d.value : d.value;
}

std::int64_t read_int_adv(Bytes buf, std::int64_t& pos) {
    const std::int64_t len = ssize(buf);
    std::int64_t i = pos;
    if (i < 0 || i >= len) return -1;
    i = skip_ws(buf, i, len);
    if (i >= len) {
        pos = len;
        return -1;
    }
    bool negative = false;
    const std::uint8_t sign = buf[static_cast<std::size_t>(i)];
    if (sign == '+' || sign == '-') {
        negative = sign == '-';
        if (++i >= len) {
            pos = len;
            return -1;
        }
    }
    const Digits d = read_digits(buf, i);
    if (d.any) {
        pos = d.end;
        return negative ? -d.value : d.value;
    }
    // Step over the offending byte, but leave an 'R' (the end of an indirect
    // reference) for the caller to see.
    pos = buf[static_cast<std::size_t>(i)] == 'R' ? i : i + 1;
    return -1;
}

}  // namespace vellix
