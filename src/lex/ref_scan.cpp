// Reference scanning and rewriting over object text.
#include "lex/ref_scan.h"

#include <algorithm>

#include "lex/token.h"

namespace vellix {

void for_each_ref(const TextSpan& s, const std::function<void(const TextRef&)>& fn) {
    const Bytes buf = s.buf;
    const std::int64_t to = std::min(s.to, ssize(buf));
    std::int64_t pos = s.from;
    while (true) {
        const Token t = next_token(buf, pos, to);
        if (t.kind == TokKind::End) return;
        pos = t.end;
        if (!is_digits_token(buf, t)) continue;
        const std::int64_t r = reference_end(buf, t, to);
        const std::int64_t num = digits_value(buf, t);
        // Object 0 heads the free list and is never a real object: "0 R"
        // is a stray number and keyword, not a reference.
        if (r < 0 || num == 0) continue;
        fn(TextRef{num, TextSpan{buf, t.start, r}});
        pos = r;
    }
}

void rewrite_refs(const TextSpan& s, const std::function<std::string(std::int64_t)>& replace,
                  std::string& out) {
    const Bytes buf = s.buf;
    const std::int64_t to = std::min(s.to, ssize(buf));
    if (s.from >= to) return;
    std::int64_t copied = s.from;
    for_each_ref(TextSpan{buf, s.from, to}, [&](const TextRef& r) {
        out.append(as_view(buf, copied, r.span.from));
        out.append(replace(r.num));
        copied = r.span.to;
    });
    out.append(as_view(buf, copied, to));
}

}  // namespace vellix
