// reference_at on the shared tokenizer.
#include "lex/reference.h"

#include "lex/token.h"

namespace vellix {
namespace {

// Works from up to three tokens of the shared tokenizer: a digit run, then either R, which gives
// generation 0, or a second digit run that R must follow.
bool is_r(Bytes buf, const Token& t) {
    return t.kind == TokKind::Regular && t.end - t.start == 1 &&
           buf[static_cast<std::size_t>(t.start)] == 'R';
}

}  // namespace

// The rule of reference_end (lex/token.h), reading the numbers on the way.
std::optional<ObjRef> reference_at(Bytes buf, std::int64_t pos, std::int64_t to) {
    if (to > ssize(buf)) to = ssize(buf);
    const Token n = next_token(buf, pos, to);
    if (!is_digits_token(buf, n)) return std::nullopt;
    const Token g = next_token(buf, n.end, to);
    if (is_r(buf, g)) return ObjRef{digits_value(buf, n), 0};
    if (!is_digits_token(buf, g) || !is_r(buf, next_token(buf, g.end, to))) return std::nullopt;
    return ObjRef{digits_value(buf, n), digits_value(buf, g)};
}

std::int64_t referenced_number(const TextSpan& value) {
    if (const auto r = reference_at(value)) return r->num;
    const Token t = next_token(value.buf, value.from, value.to);
    // Without a reference, a digit token counts only when it fills the value to its last byte: "3"
    // gives 3, "3 4" gives -1.
    return is_digits_token(value.buf, t) && t.end == value.to ? digits_value(value.buf, t) : -1;
}

}  // namespace vellix
