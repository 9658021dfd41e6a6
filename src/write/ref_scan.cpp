// Tokenizer, value extents and reference scanning over object text.
#include "write/ref_scan.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "lex/byte_search.h"
#include "lex/tokens.h"

namespace vellix {
namespace {

constexpr bool is_delim(std::uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// Byte classes as a table: the tokenizer asks once per byte of every
// dictionary it walks, and a lookup is cheaper than the sixteen comparisons.
enum : std::uint8_t { kRegularByte = 1, kSpaceByte = 2 };
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        if (is_pdf_ws(b)) {
            t[static_cast<std::size_t>(c)] = kSpaceByte;
        } else if (!is_delim(b)) {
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

// Past the ')' that closes the literal string whose '(' is at pos, or end.
std::int64_t literal_end(Bytes buf, std::int64_t pos, std::int64_t end) {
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
    return end;
}

bool all_digits(Bytes buf, const Token& t) {
    if (t.kind != TokKind::Regular) return false;
    for (std::int64_t i = t.start; i < t.end; ++i)
        if (!is_digit(at(buf, i))) return false;
    return true;
}

bool is_r(Bytes buf, const Token& t) {
    return t.kind == TokKind::Regular && t.end - t.start == 1 && at(buf, t.start) == 'R';
}

std::int64_t digits_value(Bytes buf, const Token& t) {
    if (t.end - t.start > kMaxIntDigits) return kIntSaturated;
    std::int64_t v = 0;
    for (std::int64_t i = t.start; i < t.end; ++i) v = v * 10 + (at(buf, i) - '0');
    return v;
}

// The keywords that frame objects and stream data. None can stand inside a
// dictionary or an array: meeting one there means the value ran on into the
// file's next object (a damaged file), and copying it would put that
// object's header into the output.
bool is_framing_keyword(Bytes buf, const Token& t) {
    if (t.kind != TokKind::Regular) return false;
    const std::string_view w = as_view(buf, t.start, t.end);
    return w == "obj" || w == "endobj" || w == "stream" || w == "endstream";
}

// When tok (all digits) begins a reference, its end (past the R), else -1.
std::int64_t ref_end(Bytes buf, const Token& tok, std::int64_t end) {
    const Token t2 = next_token(buf, tok.end, end);
    if (is_r(buf, t2)) return t2.end;
    if (!all_digits(buf, t2)) return -1;
    const Token t3 = next_token(buf, t2.end, end);
    return is_r(buf, t3) ? t3.end : -1;
}

// Extent of the value starting with tok; closed is false when a dictionary or
// array runs out before end, meets a framing keyword, or passes the depth
// limit. A closer closes the
// innermost opener of its kind and whatever is open inside it ("<< /A [1 >>"
// ends the array and the dictionary); a closer with no opener of its kind is
// a stray byte and is stepped over ("/Length 17]" in a dictionary).
Span value_from(Bytes buf, const Token& tok, std::int64_t end, bool& closed) {
    closed = true;
    if (tok.kind == TokKind::End) return Span{tok.start, tok.start};
    if (tok.kind == TokKind::DictOpen || tok.kind == TokKind::ArrOpen) {
        std::array<bool, kMaxValueDepth> is_dict{};  // the kind of each open level
        int depth = 1;
        is_dict[0] = tok.kind == TokKind::DictOpen;
        std::int64_t pos = tok.end;
        while (true) {
            const Token t = next_token(buf, pos, end);
            if (t.kind == TokKind::End) {
                closed = false;
                return Span{tok.start, t.start};
            }
            if (is_framing_keyword(buf, t)) {
                closed = false;
                return Span{tok.start, t.start};
            }
            pos = t.end;
            if (t.kind == TokKind::DictOpen || t.kind == TokKind::ArrOpen) {
                if (depth == kMaxValueDepth) {
                    closed = false;
                    return Span{tok.start, t.start};
                }
                is_dict[static_cast<std::size_t>(depth++)] = t.kind == TokKind::DictOpen;
            } else if (t.kind == TokKind::DictClose || t.kind == TokKind::ArrClose) {
                const bool dict = t.kind == TokKind::DictClose;
                int level = depth - 1;
                while (level >= 0 && is_dict[static_cast<std::size_t>(level)] != dict) --level;
                if (level < 0) continue;
                depth = level;
                if (depth == 0) return Span{tok.start, t.end};
            }
        }
    }
    if (all_digits(buf, tok)) {
        const std::int64_t r = ref_end(buf, tok, end);
        if (r >= 0) return Span{tok.start, r};
    }
    return Span{tok.start, tok.end};
}

}  // namespace

Token next_token(Bytes buf, std::int64_t pos, std::int64_t end) {
    end = std::min(end, ssize(buf));
    std::int64_t i = pos < 0 ? 0 : pos;
    while (i < end) {
        const std::uint8_t c = at(buf, i);
        if (is_space(c)) {
            ++i;
        } else if (c == '%') {
            while (i < end && at(buf, i) != '\n' && at(buf, i) != '\r') ++i;
        } else {
            break;
        }
    }
    if (i >= end) return Token{TokKind::End, end, end};
    const std::uint8_t c = at(buf, i);
    const bool two = i + 1 < end && at(buf, i + 1) == c;
    switch (c) {
        case '<':
            if (two) return Token{TokKind::DictOpen, i, i + 2};
            for (std::int64_t j = i + 1; j < end; ++j)
                if (at(buf, j) == '>') return Token{TokKind::String, i, j + 1};
            return Token{TokKind::String, i, end};
        case '>':
            if (two) return Token{TokKind::DictClose, i, i + 2};
            return Token{TokKind::Regular, i, i + 1};
        case '[':
            return Token{TokKind::ArrOpen, i, i + 1};
        case ']':
            return Token{TokKind::ArrClose, i, i + 1};
        case '(':
            return Token{TokKind::String, i, literal_end(buf, i, end)};
        case '/': {
            std::int64_t j = i + 1;
            while (j < end && is_regular(at(buf, j))) ++j;
            return Token{TokKind::Name, i, j};
        }
        default:
            break;
    }
    if (!is_regular(c)) return Token{TokKind::Regular, i, i + 1};  // stray ')', '{', '}'
    std::int64_t j = i + 1;
    while (j < end && is_regular(at(buf, j))) ++j;
    return Token{TokKind::Regular, i, j};
}

Span value_at(Bytes buf, std::int64_t pos, std::int64_t end) {
    bool closed = true;
    return value_from(buf, next_token(buf, pos, end), end, closed);
}

Span closed_value_at(Bytes buf, std::int64_t pos, std::int64_t end) {
    bool closed = true;
    const Span s = value_from(buf, next_token(buf, pos, end), end, closed);
    return closed ? s : Span{};
}

Span dict_at(Bytes buf, std::int64_t from, std::int64_t to) {
    const Token tok = next_token(buf, from, to);
    if (tok.kind != TokKind::DictOpen) return Span{};
    bool closed = true;
    const Span s = value_from(buf, tok, to, closed);
    return closed ? s : Span{};
}

void for_each_entry(Bytes buf, std::int64_t from, std::int64_t to,
                    const std::function<bool(const Token&, const Span&)>& fn) {
    const Token open = next_token(buf, from, to);
    if (open.kind != TokKind::DictOpen) return;
    std::int64_t pos = open.end;
    while (true) {
        const Token t = next_token(buf, pos, to);
        if (t.kind == TokKind::End || t.kind == TokKind::DictClose) return;
        bool closed = true;
        if (t.kind != TokKind::Name) {
            // Not a key: step over it as a value so a stray token cannot
            // shift the keys that follow out of step.
            pos = value_from(buf, t, to, closed).end;
            continue;
        }
        const Token v = next_token(buf, t.end, to);
        if (v.kind == TokKind::DictClose || v.kind == TokKind::End) return;
        const Span value = value_from(buf, v, to, closed);
        if (!fn(t, value)) return;
        pos = value.end;
    }
}

Span dict_value(Bytes buf, std::int64_t from, std::int64_t to, std::string_view key) {
    Span found;
    // A key is a name token inside [from, to): where the slash and the key's
    // bytes occur nowhere there, no entry can match, and the walk is spared
    // (most pages have no /Group, many no /Annots).
    char slashed[32];
    if (key.size() < sizeof slashed) {
        slashed[0] = '/';
        std::memcpy(slashed + 1, key.data(), key.size());
        if (search_bytes(buf, from, to, std::string_view(slashed, key.size() + 1)) < 0)
            return found;
    }
    for_each_entry(buf, from, to, [&](const Token& k, const Span& v) {
        if (as_view(buf, k.start + 1, k.end) != key) return true;
        found = v;
        return false;
    });
    return found;
}

void for_each_ref(Bytes buf, std::int64_t from, std::int64_t to,
                  const std::function<void(const Ref&)>& fn) {
    to = std::min(to, ssize(buf));
    std::int64_t pos = from;
    while (true) {
        const Token t = next_token(buf, pos, to);
        if (t.kind == TokKind::End) return;
        pos = t.end;
        if (!all_digits(buf, t)) continue;
        const std::int64_t r = ref_end(buf, t, to);
        const std::int64_t num = digits_value(buf, t);
        // Object 0 heads the free list and is never a real object: "0 R"
        // is a stray number and keyword, not a reference.
        if (r < 0 || num == 0) continue;
        fn(Ref{num, t.start, r});
        pos = r;
    }
}

void rewrite_refs(Bytes buf, std::int64_t from, std::int64_t to,
                  const std::function<std::string(std::int64_t)>& replace, std::string& out) {
    to = std::min(to, ssize(buf));
    if (from >= to) return;
    std::int64_t copied = from;
    for_each_ref(buf, from, to, [&](const Ref& r) {
        out.append(as_view(buf, copied, r.start));
        out.append(replace(r.num));
        copied = r.end;
    });
    out.append(as_view(buf, copied, to));
}

}  // namespace vellix
