// The tokenizer: byte classes by table, strings and names taken whole.
#include "lex/token.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "lex/tokens.h"

namespace vellix {
namespace {

// Byte classes as a table: the tokenizer asks once per byte of every
// dictionary it walks, and a lookup is cheaper than the sixteen comparisons.
enum : std::uint8_t { kRegularByte = 1, kSpaceByte = 2 };
// Filled at compile time from the two byte predicates. Delimiters keep the value 0, so they are
// neither regular nor space and end any word or name they touch.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        if (is_pdf_ws(b)) {
            t[static_cast<std::size_t>(c)] = kSpaceByte;
        } else if (!is_pdf_delim(b)) {
            t[static_cast<std::size_t>(c)] = kRegularByte;
        }
    }
    return t;
}();

constexpr bool is_regular(std::uint8_t c) {
    return kByteClass[c] == kRegularByte;
}

constexpr bool is_space(std::uint8_t c) {
    return kByteClass[c] == kSpaceByte;
}

std::uint8_t at(Bytes buf, std::int64_t i) {
    return buf[static_cast<std::size_t>(i)];
}

bool is_r(Bytes buf, const Token& t) {
    return t.kind == TokKind::Regular && t.end - t.start == 1 && at(buf, t.start) == 'R';
}

}  // namespace

std::int64_t literal_string_end(Bytes buf, std::int64_t pos, std::int64_t end) {
    // The '(' at pos itself raises the depth to 1. In "(a(b))" the first ')' brings it from 2 to 1
    // and the second to 0, giving 6.
    std::int64_t depth = 0;
    for (std::int64_t i = pos; i < end; ++i) {
        const std::uint8_t c = at(buf, i);
        if (c == '\\') {
            ++i;  // the escaped byte, whatever it is, is part of the string
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return i + 1;
        }
    }
    return -1;
}

std::int64_t hex_string_end(Bytes buf, std::int64_t pos, std::int64_t end) {
    end = std::min(end, ssize(buf));
    if (pos + 1 >= end) return -1;
    const void* close =
        std::memchr(buf.data() + pos + 1, '>', static_cast<std::size_t>(end - pos - 1));
    return close ? static_cast<const std::uint8_t*>(close) - buf.data() + 1 : -1;
}

std::int64_t comment_end(Bytes buf, std::int64_t pos, std::int64_t end) {
    end = std::min(end, ssize(buf));
    for (std::int64_t i = pos + 1; i < end; ++i) {
        const std::uint8_t c = at(buf, i);
        if (c == '\n' || c == '\r') return i;
    }
    return -1;
}

Token next_token(Bytes buf, std::int64_t pos, std::int64_t end) {
    // The loops below read through a raw pointer and test only against end, so end has to be cut
    // to the buffer size first.
    end = std::min(end, ssize(buf));
    const std::uint8_t* p = buf.data();
    std::int64_t i = pos < 0 ? 0 : pos;
    while (i < end) {
        const std::uint8_t c = p[i];
        if (is_space(c)) {
            ++i;
        } else if (c == '%') {
            while (i < end && p[i] != '\n' && p[i] != '\r') ++i;
        } else {
            break;
        }
    }
    // The End token sits at end with no length, so a caller that continues from its end gets End
    // again.
    if (i >= end) return Token{TokKind::End, end, end};
    const std::uint8_t c = p[i];
    // Words (numbers, keywords, R) are most tokens: they take no switch.
    if (is_regular(c)) {
        std::int64_t j = i + 1;
        while (j < end && is_regular(p[j])) ++j;
        return Token{TokKind::Regular, i, j};
    }
    // A doubled bracket is told from a single one by the next byte, which is read only if it lies
    // below end.
    const bool two = i + 1 < end && p[i + 1] == c;
    switch (c) {
        case '/': {
            std::int64_t j = i + 1;
            while (j < end && is_regular(p[j])) ++j;
            // The slash alone is enough for a Name token, and a second slash starts another:
            // "/A/B" is two names.
            return Token{TokKind::Name, i, j};
        }
        case '<':
            if (two) return Token{TokKind::DictOpen, i, i + 2};
            // The extent runs to the first '>' whatever bytes lie between; whether they are hex
            // digits is not checked here.
            for (std::int64_t j = i + 1; j < end; ++j)
                if (p[j] == '>') return Token{TokKind::String, i, j + 1};
            return Token{TokKind::String, i, end, true};
        case '>':
            if (two) return Token{TokKind::DictClose, i, i + 2};
            return Token{TokKind::Regular, i, i + 1};
        case '[':
            return Token{TokKind::ArrOpen, i, i + 1};
        case ']':
            return Token{TokKind::ArrClose, i, i + 1};
        case '(': {
            const std::int64_t e = literal_string_end(buf, i, end);
            return e < 0 ? Token{TokKind::String, i, end, true} : Token{TokKind::String, i, e};
        }
        default:
            return Token{TokKind::Regular, i, i + 1};  // stray ')', '{', '}'
    }
}

std::int64_t reference_end(Bytes buf, const Token& t, std::int64_t end) {
    // The caller has already checked that t is digits. For "5 R" the second token ends the
    // reference, for "5 0 R" the third does, and "5 0 obj" gives -1.
    const Token t2 = next_token(buf, t.end, end);
    if (is_r(buf, t2)) return t2.end;
    if (!is_digits_token(buf, t2)) return -1;
    const Token t3 = next_token(buf, t2.end, end);
    return is_r(buf, t3) ? t3.end : -1;
}

}  // namespace vellix
