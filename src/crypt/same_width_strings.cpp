// The same token walk as rewrite_strings, writing over the text it reads:
// a replacement never changes a width, so positions read stay valid.
#include "crypt/same_width_strings.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "lex/string_bytes.h"
#include "lex/token.h"

namespace vellix {
namespace {

// Which bytes of plain a literal string must escape: backslashes, carriage
// returns (a reader turns them into line feeds) and the parentheses that do
// not pair up (paired ones nest as they stand).
std::vector<bool> escaped_bytes(Bytes plain) {
    std::vector<bool> escape(plain.size(), false);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::uint8_t c = plain[i];
        if (c == '\\' || c == '\r') {
            escape[i] = true;
        } else if (c == '(') {
            open.push_back(i);
        } else if (c == ')') {
            if (open.empty())
                escape[i] = true;
            else
                open.pop_back();
        }
    }
    for (const std::size_t i : open) escape[i] = true;
    return escape;
}

}  // namespace

bool same_width_string(Bytes plain, std::int64_t width, std::string& out) {
    const std::int64_t n = ssize(plain);
    const std::size_t start = out.size();
    if (2 * n + 2 <= width) {
        append_hex_string(plain, out);
    } else {
        const std::vector<bool> escape = escaped_bytes(plain);
        const auto escapes = std::count(escape.begin(), escape.end(), true);
        if (n + escapes + 2 > width) return false;
        out.push_back('(');
        for (std::size_t i = 0; i < plain.size(); ++i) {
            if (escape[i]) out.push_back('\\');
            out.push_back(plain[i] == '\r' ? 'r' : static_cast<char>(plain[i]));
        }
        out.push_back(')');
    }
    out.append(static_cast<std::size_t>(width) - (out.size() - start), ' ');
    return true;
}

// Calls fn(t, i) for the tokens of body; fn returns false to stop the walk,
// and may move i (past a value it read).
template <class Fn>
void walk_tokens(Bytes body, Fn fn) {
    const std::int64_t n = ssize(body);
    for (std::int64_t i = 0; i < n;) {
        const Token t = next_token(body, i, n);
        if (t.kind == TokKind::End) return;
        i = t.end;
        if (!fn(t, i)) return;
    }
}

bool rewrite_strings_same_width(std::string& text, const StringTransform& fn,
                                std::span<const std::int64_t> plain_at) {
    const Bytes body(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::vector<std::uint8_t> plain, changed;
    std::string piece;
    bool fits = true;
    walk_tokens(body, [&](const Token& t, std::int64_t&) {
        if (t.kind != TokKind::String) return true;
        // A string that does not end is left as it stands, as what follows.
        if (t.open || !decode_string(body.subspan(static_cast<std::size_t>(t.start),
                                                  static_cast<std::size_t>(t.end - t.start)),
                                     plain))
            return false;
        if (std::binary_search(plain_at.begin(), plain_at.end(), t.start)) return true;
        fn(Bytes(plain.data(), plain.size()), changed);
        piece.clear();
        fits = same_width_string(Bytes(changed.data(), changed.size()), t.end - t.start, piece);
        // Same width: the bytes still to be read stay where they were.
        if (fits) text.replace(static_cast<std::size_t>(t.start), piece.size(), piece);
        return fits;
    });
    return fits;
}

bool set_length_same_width(std::string& text, std::int64_t length) {
    const Bytes body(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::int64_t n = ssize(body);
    int depth = 0;
    bool set = false;
    walk_tokens(body, [&](const Token& t, std::int64_t& i) {
        if (t.kind == TokKind::DictOpen || t.kind == TokKind::DictClose) {
            depth += t.kind == TokKind::DictOpen ? 1 : -1;
            return depth > 0;
        }
        if (t.kind != TokKind::Name || depth != 1 || as_view(body, t.start + 1, t.end) != "Length")
            return true;
        const Token v = next_token(body, i, n);
        const std::string_view digits = as_view(body, v.start, v.end);
        const bool integer =
            v.kind == TokKind::Regular && !digits.empty() &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        // An integer followed by another is the start of a reference: it
        // keeps naming its object.
        if (!integer || next_token(body, v.end, n).kind == TokKind::Regular) return false;
        std::string piece = std::to_string(length);
        if (ssize(piece) > v.end - v.start) return false;
        piece.append(static_cast<std::size_t>(v.end - v.start) - piece.size(), ' ');
        text.replace(static_cast<std::size_t>(v.start), piece.size(), piece);
        set = true;
        return false;
    });
    return set;
}

}  // namespace vellix
