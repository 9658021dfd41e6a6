// One pass over the text; nesting only counts dictionaries to find the
// outermost /Length.
#include "crypt/body_strings.h"

#include <string_view>

#include "lex/direct_value.h"

namespace vellix {
namespace {

void put_hex(const std::vector<std::uint8_t>& s, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('<');
    for (const std::uint8_t c : s) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    out.push_back('>');
}

void put(Bytes b, std::int64_t from, std::int64_t to, std::string& out) {
    out.append(reinterpret_cast<const char*>(b.data()) + from, static_cast<std::size_t>(to - from));
}

}  // namespace

void rewrite_strings(Bytes body, const StringTransform& fn, std::int64_t length, std::string& out,
                     std::string_view plain_key) {
    const std::int64_t n = ssize(body);
    std::vector<std::uint8_t> plain, changed;
    int depth = 0;
    bool length_done = length < 0;
    std::size_t first_dict_at = std::string::npos;  // in out, just past the first "<<"
    std::int64_t i = 0;
    while (i < n) {
        const std::uint8_t c = body[static_cast<std::size_t>(i)];
        const bool dbl = i + 1 < n && body[static_cast<std::size_t>(i + 1)] == c;
        if (c == '%') {
            std::int64_t e = i;
            while (e < n && body[static_cast<std::size_t>(e)] != '\n' &&
                   body[static_cast<std::size_t>(e)] != '\r')
                ++e;
            put(body, i, e, out);
            i = e;
        } else if (c == '(' || (c == '<' && !dbl)) {
            const std::int64_t e = read_string(body, i, &plain);
            if (e < 0) {
                put(body, i, n, out);
                break;
            }
            fn(Bytes(plain.data(), plain.size()), changed);
            put_hex(changed, out);
            i = e;
        } else if (c == '<' || (c == '>' && dbl)) {
            depth += c == '<' ? 1 : -1;
            out.append(c == '<' ? "<<" : ">>");
            if (c == '<' && first_dict_at == std::string::npos) first_dict_at = out.size();
            i += 2;
        } else if (c == '/') {
            std::int64_t e = i + 1;
            while (e < n && !is_pdf_ws(body[static_cast<std::size_t>(e)]) &&
                   !is_pdf_delim(body[static_cast<std::size_t>(e)]))
                ++e;
            put(body, i, e, out);
            const std::string_view name(reinterpret_cast<const char*>(body.data()) + i + 1,
                                        static_cast<std::size_t>(e - i - 1));
            i = e;
            if (depth == 1 && !plain_key.empty() && name == plain_key) {
                const std::int64_t s = skip_ws_comments(body, i);
                const std::int64_t v = read_string(body, s, nullptr);
                if (v > 0) {
                    put(body, i, v, out);
                    i = v;
                }
                continue;
            }
            if (!length_done && depth == 1 && name == "Length") {
                const std::int64_t v = skip_value(body, i);
                if (v > 0) {
                    out.append(" " + std::to_string(length));
                    i = v;
                    length_done = true;
                }
            }
        } else {
            out.push_back(static_cast<char>(c));
            ++i;
        }
    }
    if (!length_done && first_dict_at != std::string::npos)
        out.insert(first_dict_at, "/Length " + std::to_string(length) + " ");
}

}  // namespace vellix
