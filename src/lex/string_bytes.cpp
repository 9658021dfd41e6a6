// Decoding follows the tokenizer's extents: the text handed in is one token.
#include "lex/string_bytes.h"

namespace vellix {
namespace {

// Turns the text of one string or name into the bytes it stands for, and writes bytes back as hex.
// decode_string picks the literal or the hex decoder from the first bytes. Both append to the
// caller's vector as they go and succeed only when the closing delimiter is the last byte of the
// text, so decode_string empties the vector again on failure and no partial result gets out. The
// readers that take a ValueView test its kind before they decode.
int hex_digit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool decode_literal(Bytes b, std::vector<std::uint8_t>& out) {
    const std::size_t n = b.size();
    // Counts open parentheses, the outer pair included. Only inner ones are output, so "(a(b)c)"
    // decodes to a(b)c.
    int depth = 0;
    std::size_t i = 0;
    auto put = [&](int c) { out.push_back(static_cast<std::uint8_t>(c)); };
    while (i < n) {
        const std::uint8_t c = b[i];
        if (c == '\\') {
            if (++i >= n) return false;
            const std::uint8_t e = b[i++];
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
                    // A backslash before a line end joins the two lines and outputs nothing; CR LF
                    // counts as one line end, so its LF must go too.
                    if (i < n && b[i] == '\n') ++i;
                    break;
                case '\n':
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        int v = e - '0';
                        // At most three octal digits belong to one escape: \0534 gives byte 43 and
                        // then the character 4. \777 is 511, of which the low eight bits, 255, are
                        // kept.
                        for (int k = 0; k < 2 && i < n && b[i] >= '0' && b[i] <= '7'; ++k)
                            v = v * 8 + (b[i++] - '0');
                        put(v & 0xFF);
                    } else {
                        put(e);
                    }
            }
            continue;
        }
        ++i;
        if (c == '(') {
            if (depth++ > 0) put(c);
        } else if (c == ')') {
            if (--depth == 0) return i == n;
            put(c);
        } else if (c == '\r') {
            // An end of line in a string reads as one LF.
            if (i < n && b[i] == '\n') ++i;
            put('\n');
        } else {
            put(c);
        }
    }
    return false;
}

bool decode_hex(Bytes b, std::vector<std::uint8_t>& out) {
    // The first digit of a pair waits here, -1 meaning none, so white-space may split a pair: "<4
    // 1 5>" gives 0x41 and 0x50.
    int high = -1;
    for (std::size_t i = 1; i < b.size(); ++i) {
        const std::uint8_t c = b[i];
        if (c == '>') {
            if (high >= 0) out.push_back(static_cast<std::uint8_t>(high << 4));
            return i + 1 == b.size();
        }
        if (is_pdf_ws(c)) continue;
        const int d = hex_digit(c);
        if (d < 0) return false;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<std::uint8_t>((high << 4) | d));
            high = -1;
        }
    }
    return false;
}

}  // namespace

bool decode_string(Bytes text, std::vector<std::uint8_t>& out) {
    out.clear();
    bool ok = false;
    if (!text.empty() && text[0] == '(') {
        ok = decode_literal(text, out);
    } else if (!text.empty() && text[0] == '<' && (text.size() < 2 || text[1] != '<')) {
        ok = decode_hex(text, out);
    }
    if (!ok) out.clear();
    return ok;
}

std::optional<std::vector<std::uint8_t>> string_bytes(const ValueView& v) {
    if (!v.is(ValueKind::String)) return std::nullopt;
    std::vector<std::uint8_t> out;
    if (!decode_string(v.span().bytes(), out)) return std::nullopt;
    return out;
}

std::optional<std::string> decoded_name(const ValueView& v) {
    if (!v.is(ValueKind::Name)) return std::nullopt;
    const std::string_view n = v.name();
    std::string s;
    for (std::size_t i = 0; i < n.size(); ++i) {
        // An escape needs two bytes after the '#'. When they are missing or not hex digits, the
        // '#' is copied as it stands and the bytes after it are read normally: "A#4" stays "A#4".
        const int h1 = i + 2 < n.size() ? hex_digit(static_cast<std::uint8_t>(n[i + 1])) : -1;
        const int h2 = i + 2 < n.size() ? hex_digit(static_cast<std::uint8_t>(n[i + 2])) : -1;
        if (n[i] == '#' && h1 >= 0 && h2 >= 0) {
            s.push_back(static_cast<char>((h1 << 4) | h2));
            i += 2;
        } else {
            s.push_back(n[i]);
        }
    }
    return s;
}

void append_hex_string(Bytes s, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('<');
    for (const std::uint8_t c : s) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    out.push_back('>');
}

}  // namespace vellix
