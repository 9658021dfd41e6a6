// reference_at on the shared tokenizer.
#include "lex/reference.h"

#include "lex/token.h"

namespace vellix {

std::optional<ObjRef> reference_at(Bytes buf, std::int64_t pos, std::int64_t to) {
    if (to > ssize(buf)) to = ssize(buf);
    const Token n = next_token(buf, pos, to);
    if (!is_digits_token(buf, n) || reference_end(buf, n, to) < 0) return std::nullopt;
    const Token g = next_token(buf, n.end, to);
    return ObjRef{digits_value(buf, n), is_digits_token(buf, g) ? digits_value(buf, g) : 0};
}

}  // namespace vellix
