// Counting the q/Q nesting and the open text object of content operators.
#include "write/content_state.h"

#include <cstdint>
#include <string_view>

#include "lex/token.h"

namespace vellix {
namespace {

bool is_word(Bytes b, const Token& t, std::string_view w) {
    return t.kind == TokKind::Regular && as_view(b, t.start, t.end) == w;
}

// Past the "EI" that ends the inline image data starting at pos, or -1.
// The data is binary: EI counts only with white-space before it and
// white-space, a delimiter or the end after it.
std::int64_t inline_image_end(Bytes b, std::int64_t pos, std::int64_t end) {
    for (std::int64_t i = pos; i + 1 < end; ++i) {
        if (b[static_cast<std::size_t>(i)] != 'E' || b[static_cast<std::size_t>(i + 1)] != 'I')
            continue;
        if (i == pos || !is_pdf_ws(b[static_cast<std::size_t>(i - 1)])) continue;
        if (i + 2 == end) return end;
        const std::uint8_t after = b[static_cast<std::size_t>(i + 2)];
        if (is_pdf_ws(after) || after == '/' || after == '%' || after == '[' || after == '<')
            return i + 2;
    }
    return -1;
}

// Whether the string token that reaches the content's end is closed there:
// an open one would swallow a byte appended after it.
bool closed_at_end(Bytes b, const Token& t) {
    std::string tail(as_view(b, t.start, t.end));
    tail += "\n%";
    const Bytes tb = as_bytes(tail);
    return next_token(tb, 0, ssize(tb)).end <= t.end - t.start;
}

}  // namespace

std::optional<std::string> closing_operators(Bytes content) {
    const std::int64_t end = ssize(content);
    std::int64_t depth = 0, nesting = 0;
    bool in_text = false;
    std::int64_t pos = 0;
    while (true) {
        const Token t = next_token(content, pos, end);
        if (t.kind == TokKind::End) break;
        pos = t.end;
        switch (t.kind) {
            case TokKind::String:
                if (t.end == end && !closed_at_end(content, t)) return std::nullopt;
                break;
            case TokKind::DictOpen:
            case TokKind::ArrOpen:
                ++nesting;
                break;
            case TokKind::DictClose:
            case TokKind::ArrClose:
                if (nesting > 0) --nesting;
                break;
            default:
                if (is_word(content, t, "q")) {
                    ++depth;
                } else if (is_word(content, t, "Q")) {
                    if (depth > 0) --depth;
                } else if (is_word(content, t, "BT")) {
                    in_text = true;
                } else if (is_word(content, t, "ET")) {
                    in_text = false;
                } else if (is_word(content, t, "ID")) {
                    // One white-space byte, then the data.
                    pos = inline_image_end(content, t.end + 1, end);
                    if (pos < 0) return std::nullopt;
                }
                break;
        }
    }
    if (nesting > 0) return std::nullopt;
    std::string out;
    if (in_text) out += "ET\n";
    for (std::int64_t i = 0; i < depth; ++i) out += "Q\n";
    return out;
}

}  // namespace vellix
