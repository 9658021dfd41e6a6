// Direct values over raw bytes.
#include "lex/direct_value.h"

#include "lex/tokens.h"

namespace vellix {
namespace {

std::uint8_t at(Bytes b, std::int64_t i) {
    return b[static_cast<std::size_t>(i)];
}

// Returns -1 for a non-digit, so callers can test for a hex digit and convert it with one call.
int hex_digit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_regular(std::uint8_t c) {
    return !is_pdf_ws(c) && !is_pdf_delim(c);
}

// Decodes the literal string whose '(' is at pos and returns the position after its matching ')',
// or -1 if the string never closes. The loop consumes the opening '(' itself, which is how depth
// gets to 1. With a null out the same scan only measures, so skipping and reading agree on where a
// string ends. After a -1, out may hold the bytes decoded so far.
std::int64_t literal_end(Bytes b, std::int64_t pos, std::vector<std::uint8_t>* out) {
    const std::int64_t n = ssize(b);
    int depth = 0;
    std::int64_t i = pos;
    auto put = [&](int c) {
        if (out) out->push_back(static_cast<std::uint8_t>(c));
    };
    while (i < n) {
        const std::uint8_t c = at(b, i);
        if (c == '\\') {
            if (++i >= n) return -1;
            const std::uint8_t e = at(b, i);
            ++i;
            switch (e) {
                case 'n':
                    put('\n');
                    break;
                case 'r':
                    put('\r');
                    break;
                case 't':
                    put('\t');
                    break;
                case 'b':
                    put('\b');
                    break;
                case 'f':
                    put('\f');
                    break;
                case '\r':
                    // A backslash before an end of line joins the lines and puts nothing. CR LF
                    // counts as one end of line, otherwise its LF would be read as string content.
                    if (i < n && at(b, i) == '\n') ++i;
                    break;
                case '\n':
                    break;
                default:
                    // An octal escape takes up to three digits and keeps the low eight bits: \101
                    // gives 65, while \777 is 511 and gives 255.
                    if (e >= '0' && e <= '7') {
                        int v = e - '0';
                        for (int k = 0; k < 2 && i < n && at(b, i) >= '0' && at(b, i) <= '7'; ++k)
                            v = v * 8 + (at(b, i++) - '0');
                        put(v & 0xFF);
                    } else {
                        put(e);
                    }
            }
            continue;
        }
        ++i;
        if (c == '(') {
            // The outermost '(' is no content; nested ones are. "(a(b)c)" yields a(b)c.
            if (depth++ > 0) put(c);
        } else if (c == ')') {
            if (--depth == 0) return i;
            put(c);
        } else if (c == '\r') {
            // An end of line in a string reads as one LF.
            if (i < n && at(b, i) == '\n') ++i;
            put('\n');
        } else {
            put(c);
        }
    }
    return -1;
}

// Decodes the hex string whose '<' is at pos, pairing digits across white-space. high holds the
// first digit of a pair, or -1 between pairs. Any other byte before the '>' fails the whole
// string.
std::int64_t hex_end(Bytes b, std::int64_t pos, std::vector<std::uint8_t>* out) {
    const std::int64_t n = ssize(b);
    int high = -1;
    for (std::int64_t i = pos + 1; i < n; ++i) {
        const std::uint8_t c = at(b, i);
        if (c == '>') {
            // A last digit without a partner is the high half of its byte: "<ABC>" gives AB C0.
            if (out && high >= 0) out->push_back(static_cast<std::uint8_t>(high << 4));
            return i + 1;
        }
        if (is_pdf_ws(c)) continue;
        const int d = hex_digit(c);
        if (d < 0) return -1;
        if (high < 0) {
            high = d;
        } else {
            if (out) out->push_back(static_cast<std::uint8_t>((high << 4) | d));
            high = -1;
        }
    }
    return -1;
}

// Returns i unchanged when no regular byte stands there; callers then see an empty token.
std::int64_t regular_end(Bytes b, std::int64_t i) {
    const std::int64_t n = ssize(b);
    while (i < n && is_regular(at(b, i))) ++i;
    return i;
}

bool all_digits(Bytes b, std::int64_t from, std::int64_t to) {
    // An empty range is no number. skip_value relies on this when nothing regular follows the
    // first integer.
    if (from >= to) return false;
    for (std::int64_t i = from; i < to; ++i)
        if (!is_digit(at(b, i))) return false;
    return true;
}

// Declared ahead because skip_items and skip_at call each other; the depth passed along bounds
// that recursion.
std::int64_t skip_at(Bytes b, std::int64_t pos, int depth);

// Past the elements of an array or the entries of a dictionary, up to the
// closing delimiter close (one or two bytes).
std::int64_t skip_items(Bytes b, std::int64_t i, std::string_view close, int depth) {
    const std::int64_t n = ssize(b);
    const std::int64_t k = static_cast<std::int64_t>(close.size());
    for (;;) {
        i = skip_ws_comments(b, i);
        if (i >= n) return -1;
        if (at(b, i) == static_cast<std::uint8_t>(close[0]) &&
            (k == 1 || (i + 1 < n && at(b, i + 1) == static_cast<std::uint8_t>(close[1]))))
            return i + k;
        // Elements are skipped one token at a time, so "12 0 R" counts as three here. That does
        // not move the closing delimiter, and neither keys nor pairs are checked.
        i = skip_at(b, i, depth + 1);
        if (i < 0) return -1;
    }
}

// One token or container at pos (no leading white-space), without the
// "N G R" joining.
std::int64_t skip_at(Bytes b, std::int64_t pos, int depth) {
    const std::int64_t n = ssize(b);
    // Fails at the end of the bytes as well, so a missing value gives -1 and not an empty extent.
    if (pos >= n || depth > kMaxValueDepth) return -1;
    const std::uint8_t c = at(b, pos);
    if (c == '(') return literal_end(b, pos, nullptr);
    if (c == '<') {
        // "<<" has to be tested before the hex string, since both start with '<'.
        if (pos + 1 < n && at(b, pos + 1) == '<') return skip_items(b, pos + 2, ">>", depth);
        return hex_end(b, pos, nullptr);
    }
    if (c == '[') return skip_items(b, pos + 1, "]", depth);
    if (c == '/') return regular_end(b, pos + 1);
    if (is_regular(c)) return regular_end(b, pos);
    // What remains is a delimiter that starts no value, such as a stray ')' or '>'. Failing here
    // also stops skip_items at a mismatched closer.
    return -1;
}

}  // namespace

std::int64_t skip_ws_comments(Bytes b, std::int64_t pos) {
    const std::int64_t n = ssize(b);
    std::int64_t i = pos < 0 ? 0 : pos;
    while (i < n) {
        const std::uint8_t c = at(b, i);
        if (is_pdf_ws(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && at(b, i) != '\n' && at(b, i) != '\r') ++i;
        } else {
            break;
        }
    }
    return i;
}

// Reads either string form at pos and returns the position after it, or -1. out may be null; it is
// cleared once pos is known to be in range, so earlier content does not survive a failed read.
std::int64_t read_string(Bytes b, std::int64_t pos, std::vector<std::uint8_t>* out) {
    if (pos < 0 || pos >= ssize(b)) return -1;
    if (out) out->clear();
    if (at(b, pos) == '(') return literal_end(b, pos, out);
    if (at(b, pos) == '<' && (pos + 1 >= ssize(b) || at(b, pos + 1) != '<'))
        return hex_end(b, pos, out);
    return -1;
}

std::int64_t skip_value(Bytes b, std::int64_t pos) {
    const std::int64_t start = skip_ws_comments(b, pos);
    const std::int64_t end = skip_at(b, start, 0);
    // Only a token made wholly of digits can begin a reference; a signed number or any other value
    // ends where skip_at ended it.
    if (end < 0 || !all_digits(b, start, end)) return end;
    // An object number may start "N G R".
    const std::int64_t g = skip_ws_comments(b, end);
    const std::int64_t g_end = regular_end(b, g);
    if (!all_digits(b, g, g_end)) return end;
    const std::int64_t r = skip_ws_comments(b, g_end);
    // The R must be a token of its own: "12 0 R" ends after the R, but "12 0 Rx" ends after the
    // 12.
    if (r < ssize(b) && at(b, r) == 'R' && regular_end(b, r) == r + 1) return r + 1;
    return end;
}

// Looks key up among the entries of the dictionary at pos; the first match wins. Values are
// skipped whole, so a key inside a nested dictionary is never matched. The result is a view into
// b, not a copy, and lasts only as long as those bytes.
std::optional<Bytes> dict_value(Bytes b, std::int64_t pos, std::string_view key) {
    const std::int64_t n = ssize(b);
    if (pos < 0 || pos + 1 >= n || at(b, pos) != '<' || at(b, pos + 1) != '<') return std::nullopt;
    std::int64_t i = pos + 2;
    for (;;) {
        i = skip_ws_comments(b, i);
        // The closing ">>" ends the search here, as does anything else that is not a name.
        if (i >= n || at(b, i) != '/') return std::nullopt;
        const std::int64_t key_end = regular_end(b, i + 1);
        // Keys are compared decoded, so /Le#6Egth matches "Length".
        const auto name = value_name(
            b.subspan(static_cast<std::size_t>(i), static_cast<std::size_t>(key_end - i)));
        const std::int64_t v_start = skip_ws_comments(b, key_end);
        const std::int64_t v_end = skip_value(b, v_start);
        // Without an end for this value the next key cannot be located, so the lookup gives up
        // even if key comes later.
        if (v_end < 0) return std::nullopt;
        if (name && *name == key)
            return b.subspan(static_cast<std::size_t>(v_start),
                             static_cast<std::size_t>(v_end - v_start));
        i = v_end;
    }
}

std::optional<std::int64_t> value_int(Bytes v) {
    std::size_t i = 0;
    bool negative = false;
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
        negative = v[0] == '-';
        i = 1;
    }
    // Refuses a lone sign and caps the digits, leading zeros included, before the loop, which has
    // no overflow check of its own.
    if (i >= v.size() || v.size() - i > kMaxIntDigits) return std::nullopt;
    std::int64_t x = 0;
    for (; i < v.size(); ++i) {
        if (!is_digit(v[i])) return std::nullopt;
        x = x * 10 + (v[i] - '0');
    }
    return negative ? -x : x;
}

std::optional<std::string> value_name(Bytes v) {
    if (v.empty() || v[0] != '/') return std::nullopt;
    std::string s;
    for (std::size_t i = 1; i < v.size(); ++i) {
        // '#' and two hex digits become one byte, so "/A#42" reads as AB. A '#' without them is a
        // regular byte and stays as written. The decoded byte is not tested again, so #20 can put
        // a space in a name.
        if (v[i] == '#' && i + 2 < v.size() && hex_digit(v[i + 1]) >= 0 &&
            hex_digit(v[i + 2]) >= 0) {
            s.push_back(static_cast<char>((hex_digit(v[i + 1]) << 4) | hex_digit(v[i + 2])));
            i += 2;
        } else if (is_regular(v[i])) {
            s.push_back(static_cast<char>(v[i]));
        } else {
            return std::nullopt;
        }
    }
    return s;
}

std::optional<std::vector<std::uint8_t>> value_string(Bytes v) {
    std::vector<std::uint8_t> out;
    // The string must fill v exactly; trailing bytes are refused, and so is a failed read, whose
    // -1 never equals a size.
    if (read_string(v, 0, &out) != ssize(v)) return std::nullopt;
    return out;
}

std::optional<bool> value_bool(Bytes v) {
    const std::string_view s(reinterpret_cast<const char*>(v.data()), v.size());
    if (s == "true") return true;
    if (s == "false") return false;
    return std::nullopt;
}

std::optional<std::pair<std::int64_t, std::int64_t>> value_ref(Bytes v) {
    std::int64_t p = 0;
    const std::int64_t num = parse_int_at(v, p);
    if (num < 0) return std::nullopt;
    // Continues from the position the first read left in p.
    const std::int64_t gen = parse_int_at(v, p);
    if (gen < 0) return std::nullopt;
    p = skip_ws_comments(v, p);
    // R must be the last byte of v: "12 0 R" gives {12, 0}, and even a trailing space is refused.
    if (p + 1 != ssize(v) || v[static_cast<std::size_t>(p)] != 'R') return std::nullopt;
    return std::pair{num, gen};
}

}  // namespace vellix
