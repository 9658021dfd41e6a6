// JSON string escaping with UTF-8 validation.
#include "json_text.h"

#include <cstdint>

namespace vellix::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct Utf8Step {
    std::size_t length;  // bytes taken
    bool valid;
};

// The UTF-8 sequence that starts at s[i] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF). An invalid one takes its longest valid
// beginning, or one byte, which then stands for one U+FFFD as Unicode
// recommends (and as Python's and browsers' decoders do).
Utf8Step utf8_step(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) -> unsigned {
        return i + k < s.size() ? static_cast<std::uint8_t>(s[i + k]) : 0u;
    };
    const unsigned c = at(0);
    if (c < 0x80) return {1, true};
    std::size_t need = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // UTF-16 surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return {1, false};
    }
    if (at(1) < lo || at(1) > hi) return {1, false};
    for (std::size_t k = 2; k <= need; ++k)
        if ((at(k) & 0xC0) != 0x80) return {k, false};
    return {need + 1, true};
}

}  // namespace

std::string json_quote(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        const Utf8Step step = utf8_step(s, i);
        if (!step.valid || step.length > 1) {
            if (step.valid)
                out.append(s.substr(i, step.length));
            else
                out += kReplacement;
            i += step.length;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

}  // namespace vellix::cli
