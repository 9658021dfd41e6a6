// Value extents and reference scanning over object text.
#include "lex/ref_scan.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "lex/byte_search.h"
#include "lex/token.h"
#include "lex/tokens.h"

namespace vellix {
namespace {

Span span_of(const ParseResult& r) {
    return Span{r.start, r.status == ParseStatus::None ? r.start : r.end};
}

}  // namespace

Span value_at(Bytes buf, std::int64_t pos, std::int64_t end) {
    return span_of(value_extent(buf, pos, end));
}

Span closed_value_at(Bytes buf, std::int64_t pos, std::int64_t end) {
    const ParseResult r = value_extent(buf, pos, end);
    return r.ok() ? span_of(r) : Span{};
}

Span dict_at(Bytes buf, std::int64_t from, std::int64_t to) {
    const Token tok = next_token(buf, from, to);
    if (tok.kind != TokKind::DictOpen) return Span{};
    const ParseResult r = value_extent(buf, tok, to);
    return r.ok() ? span_of(r) : Span{};
}

void for_each_entry(Bytes buf, std::int64_t from, std::int64_t to,
                    const std::function<bool(const Token&, const Span&)>& fn) {
    const Token open = next_token(buf, from, to);
    if (open.kind != TokKind::DictOpen) return;
    std::int64_t pos = open.end;
    while (true) {
        const Token t = next_token(buf, pos, to);
        if (t.kind == TokKind::End || t.kind == TokKind::DictClose) return;
        if (t.kind != TokKind::Name) {
            // Not a key: step over it as a value so a stray token cannot
            // shift the keys that follow out of step.
            pos = value_extent(buf, t, to).end;
            continue;
        }
        const Token v = next_token(buf, t.end, to);
        if (v.kind == TokKind::DictClose || v.kind == TokKind::End) return;
        const Span value = span_of(value_extent(buf, v, to));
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
        if (!is_digits_token(buf, t)) continue;
        const std::int64_t r = reference_end(buf, t, to);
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
