// One pass over the tokens; nesting only counts dictionaries to find the
// outermost /Length. What lies between tokens (white-space, comments) is
// copied as it stands.
#include "crypt/body_strings.h"

#include <algorithm>
#include <string_view>

#include "lex/string_bytes.h"
#include "lex/token.h"
#include "lex/value.h"

namespace vellix {
namespace {

void put(Bytes b, std::int64_t from, std::int64_t to, std::string& out) {
    out.append(as_view(b, from, to));
}

// A whole string token, whose bytes are in plain (false for one cut short).
bool whole_string(Bytes b, const Token& t, std::vector<std::uint8_t>& plain) {
    return t.kind == TokKind::String && !t.open &&
           decode_string(b.subspan(static_cast<std::size_t>(t.start),
                                   static_cast<std::size_t>(t.end - t.start)),
                         plain);
}

// The end of a whole value starting with t, or -1 for a closer, a stray
// delimiter or a string cut short.
std::int64_t value_end(Bytes b, const Token& t, std::vector<std::uint8_t>& scratch) {
    switch (t.kind) {
        case TokKind::End:
        case TokKind::DictClose:
        case TokKind::ArrClose:
            return -1;
        case TokKind::String:
            if (!whole_string(b, t, scratch)) return -1;
            break;
        case TokKind::Regular:
            if (is_pdf_delim(b[static_cast<std::size_t>(t.start)])) return -1;
            break;
        default:
            break;
    }
    const ParseResult r = value_extent(b, t, ssize(b));
    return r.ok() ? r.end : -1;
}

}  // namespace

void rewrite_strings(Bytes body, const StringTransform& fn, std::int64_t length, std::string& out,
                     std::span<const std::int64_t> plain_at) {
    const std::int64_t n = ssize(body);
    std::vector<std::uint8_t> plain, changed;
    int depth = 0;
    bool length_done = length < 0;
    std::size_t first_dict_at = std::string::npos;  // in out, just past the first "<<"
    std::int64_t i = 0;
    while (i < n) {
        const Token t = next_token(body, i, n);
        put(body, i, t.start, out);  // white-space and comments
        if (t.kind == TokKind::End) break;
        i = t.end;
        if (t.kind == TokKind::String) {
            if (!whole_string(body, t, plain)) {
                put(body, t.start, n, out);
                break;
            }
            if (std::binary_search(plain_at.begin(), plain_at.end(), t.start)) {
                put(body, t.start, t.end, out);
                continue;
            }
            fn(Bytes(plain.data(), plain.size()), changed);
            append_hex_string(Bytes(changed.data(), changed.size()), out);
        } else if (t.kind == TokKind::DictOpen || t.kind == TokKind::DictClose) {
            depth += t.kind == TokKind::DictOpen ? 1 : -1;
            put(body, t.start, t.end, out);
            if (t.kind == TokKind::DictOpen && first_dict_at == std::string::npos)
                first_dict_at = out.size();
        } else if (t.kind == TokKind::Name) {
            put(body, t.start, t.end, out);
            const std::string_view name = as_view(body, t.start + 1, t.end);
            if (depth != 1) continue;
            const Token v = next_token(body, i, n);
            if (!length_done && name == "Length") {
                const std::int64_t e = value_end(body, v, changed);
                if (e > 0) {
                    out.append(" " + std::to_string(length));
                    i = e;
                    length_done = true;
                }
            }
        } else {
            put(body, t.start, t.end, out);
        }
    }
    if (!length_done && first_dict_at != std::string::npos)
        out.insert(first_dict_at, "/Length " + std::to_string(length) + " ");
}

}  // namespace vellix
