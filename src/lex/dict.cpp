// Dictionary extents, the top-level /Type and the /Length value. Each scan has its own view of PDF
// syntax: the extent scans step over literal strings only, the /Type scan also over hex strings and
// comments.
#include "lex/dict.h"

#include <array>
#include <cstring>

#include "lex/reference.h"
#include "lex/token.h"
#include "lex/tokens.h"
#include "lex/value.h"

namespace vellix {

namespace {

std::uint8_t byte_at(Bytes buf, std::int64_t i) {
    return buf[static_cast<std::size_t>(i)];
}

// Steps over a literal string whose '(' is just before i, within [i, end):
// the position after the closing ')', or -1 when the string runs to end.
std::int64_t skip_literal(Bytes buf, std::int64_t i, std::int64_t end) {
    return literal_string_end(buf, i - 1, end);
}

// Position of the first CR or LF in [i, end), or -1.
std::int64_t find_eol(Bytes buf, std::int64_t i, std::int64_t end) {
    for (; i < end; ++i) {
        const std::uint8_t c = byte_at(buf, i);
        if (c == '\r' || c == '\n') return i;
    }
    return -1;
}

// The bytes the top-level /Type scan acts on; every other byte is stepped over.
constexpr std::array<bool, 256> kTopSpecial = [] {
    std::array<bool, 256> t{};
    for (const char c : {'%', '(', '<', '>', '/'}) t[static_cast<std::uint8_t>(c)] = true;
    return t;
}();

std::int64_t find_byte(Bytes buf, std::int64_t i, std::int64_t end, char c) {
    if (i >= end) return -1;
    const void* hit = std::memchr(buf.data() + i, c, static_cast<std::size_t>(end - i));
    return hit ? static_cast<const std::uint8_t*>(hit) - buf.data() : -1;
}

}  // namespace

std::int64_t dict_end_at(Bytes buf, std::int64_t pos) {
    const std::int64_t len = ssize(buf);
    if (pos < 0 || pos + 1 >= len || byte_at(buf, pos) != '<' || byte_at(buf, pos + 1) != '<') {
        return -1;
    }
    std::int64_t depth = 1;
    std::int64_t i = pos + 2;
    // Every token looked for is two bytes long: the scan needs i + 1 < len.
    while (i + 1 < len) {
        const std::uint8_t c = byte_at(buf, i);
        if (c == '<' && byte_at(buf, i + 1) == '<') {
            ++depth;
            i += 2;
        } else if (c == '>' && byte_at(buf, i + 1) == '>') {
            if (--depth == 0) return i + 2;
            i += 2;
        } else if (c == '(') {
            i = skip_literal(buf, i + 1, len);
            if (i < 0) return -1;
        } else {
            ++i;
        }
    }
    return -1;
}

std::int64_t find_name_top(Bytes buf, std::int64_t from, std::int64_t to) {
    const std::int64_t w = to < ssize(buf) ? to : ssize(buf);
    if (from < 0) from = 0;
    if (w <= from) return -1;
    std::int64_t depth = 0;
    std::int64_t i = from;
    while (i < w) {
        const std::uint8_t c = byte_at(buf, i);
        switch (c) {
            case '%':
                // The line break that ends a comment is an ordinary byte.
                i = find_eol(buf, i + 1, w);
                if (i < 0) return -1;
                break;
            case '(':
                if (i + 1 >= w) return -1;
                i = skip_literal(buf, i + 1, w);
                if (i < 0) return -1;
                break;
            case '<':
                if (i + 1 >= w) return -1;
                if (byte_at(buf, i + 1) == '<') {
                    ++depth;
                    i += 2;
                } else {
                    i = find_byte(buf, i + 1, w, '>');
                    if (i < 0) return -1;
                    ++i;
                }
                break;
            case '>':
                if (i + 1 < w && byte_at(buf, i + 1) == '>') {
                    if (depth > 0) --depth;
                    i += 2;
                } else {
                    ++i;
                }
                break;
            case '/':
                if (depth <= 1 && i + 5 <= w && std::memcmp(buf.data() + i + 1, "Type", 4) == 0 &&
                    (i + 5 == w || !continues_name(byte_at(buf, i + 5)))) {
                    return i;
                }
                ++i;
                break;
            default:
                // Runs of bytes that mean nothing here are passed in one go.
                ++i;
                while (i < w && !kTopSpecial[byte_at(buf, i)]) ++i;
                break;
        }
    }
    return -1;
}

namespace {

struct ArrayScan {
    std::int64_t value = -1;  // last integer of 0 or more, or -1
    std::int64_t end = 0;     // position of the ']' or the window end
};

// Reads the integers of a /Length array from i (just after its '[') up to
// its ']' or the window end; w is the window as parse_int_at sees it.
ArrayScan scan_length_array(Bytes w, std::int64_t i) {
    const std::int64_t to = ssize(w);
    ArrayScan a;
    while (i < to && byte_at(w, i) != ']') {
        std::int64_t q = i;
        const std::int64_t v = parse_int_at(w, q);
        if (q != i) {
            if (v >= 0) a.value = v;
            i = q;
            continue;
        }
        // A failed read at i fails the same way at every white-space byte
        // up to the next other byte: jump there instead of retrying each.
        const std::int64_t s = skip_ws(w, i, to);
        i = s > i ? s : i + 1;
    }
    a.end = i;
    return a;
}

}  // namespace

void parse_length(Bytes buf, std::int64_t from, std::int64_t to, std::int64_t& length_out,
                  std::int64_t& ref_out) {
    length_out = -1;
    ref_out = -1;
    if (to > ssize(buf)) to = ssize(buf);
    if (from < 0) from = 0;
    if (to <= from) return;
    // One tree per thread, reused: the loader asks once per stream.
    thread_local ValueTree scratch;
    const TextSpan v = find_own_entry(TextSpan{buf, from, to}, "Length", scratch);
    if (v.empty()) return;
    const Bytes w = buf.first(static_cast<std::size_t>(to));
    const std::uint8_t c = byte_at(w, v.from);
    if (c == '[') {
        const ArrayScan a = scan_length_array(w, v.from + 1);
        if (a.value >= 0) length_out = a.value;
        return;
    }
    if (!is_digit(c) && c != '-') return;
    std::int64_t q = v.from;
    const std::int64_t n = parse_int_at(w, q);
    if (n < 0) return;
    if (const auto r = reference_at(v)) {
        ref_out = r->num;
    } else {
        length_out = n;
    }
}

}  // namespace vellix
