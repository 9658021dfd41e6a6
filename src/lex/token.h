// The PDF tokenizer every reader of object text shares: one token at a time,
// white-space and comments skipped, strings and names taken whole so that
// their bytes never count as structure.
#pragma once

#include <cstdint>
#include <string_view>

#include "lex/bytes.h"
#include "lex/tokens.h"

namespace vellix {

enum class TokKind : int { End, DictOpen, DictClose, ArrOpen, ArrClose, Name, String, Regular };

struct Token {
    TokKind kind = TokKind::End;
    std::int64_t start = 0;  // first byte of the token
    std::int64_t end = 0;    // just past it
    bool open = false;       // a string that runs to the end without closing
};

// The token at or after pos (white-space and comments skipped), below end.
// A lone '>' or a stray ')', '{' or '}' is a Regular token of one byte.
Token next_token(Bytes buf, std::int64_t pos, std::int64_t end);

// Past the ')' that closes the literal string whose '(' is at pos, or -1 when
// it does not close before end: parentheses nest, a backslash takes the next
// byte whatever it is.
std::int64_t literal_string_end(Bytes buf, std::int64_t pos, std::int64_t end);

// Past the '>' that closes the hex string whose '<' is at pos, or -1 when it
// does not close before end.
std::int64_t hex_string_end(Bytes buf, std::int64_t pos, std::int64_t end);

// The end-of-line byte that ends the comment whose '%' is at pos (a comment is
// white-space up to it), or -1 when the comment runs to end.
std::int64_t comment_end(Bytes buf, std::int64_t pos, std::int64_t end);

// True for a Regular token of the digits 0-9 only.
inline bool is_digits_token(Bytes buf, const Token& t) {
    if (t.kind != TokKind::Regular) return false;
    for (std::int64_t i = t.start; i < t.end; ++i)
        if (!is_digit(buf[static_cast<std::size_t>(i)])) return false;
    return true;
}

// The value of a digits token; kIntSaturated past kMaxIntDigits digits, so
// that it never wraps into a plausible number.
inline std::int64_t digits_value(Bytes buf, const Token& t) {
    if (t.end - t.start > kMaxIntDigits) return kIntSaturated;
    std::int64_t v = 0;
    for (std::int64_t i = t.start; i < t.end; ++i)
        v = v * 10 + (buf[static_cast<std::size_t>(i)] - '0');
    return v;
}

// When t (a digits token) begins an indirect reference "N G R" or "N R",
// the position just past the R, else -1.
std::int64_t reference_end(Bytes buf, const Token& t, std::int64_t end);

// The keywords that frame objects and stream data: obj, endobj, stream,
// endstream. None can stand inside a dictionary or an array. Asked of every
// token inside one: most fail on the length or the first byte.
inline bool is_framing_keyword(Bytes buf, const Token& t) {
    const std::int64_t n = t.end - t.start;
    if (t.kind != TokKind::Regular || n < 3 || n > 9) return false;
    const std::uint8_t c = buf[static_cast<std::size_t>(t.start)];
    if (c != 'o' && c != 'e' && c != 's') return false;
    const std::string_view w(reinterpret_cast<const char*>(buf.data()) + t.start,
                             static_cast<std::size_t>(n));
    return w == "obj" || w == "endobj" || w == "stream" || w == "endstream";
}

inline std::string_view as_view(Bytes b, std::int64_t from, std::int64_t to) {
    return std::string_view(reinterpret_cast<const char*>(b.data()) + from,
                            static_cast<std::size_t>(to - from));
}

inline std::string_view token_text(Bytes b, const Token& t) {
    return as_view(b, t.start, t.end);
}

}  // namespace vellix
