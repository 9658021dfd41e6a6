// Merging added /XObject and /Properties names into a page's resource
// dictionary text.
#include "write/xobject_merge.h"

#include <algorithm>

#include "lex/ref_scan.h"
#include "lex/tokens.h"
#include "write/annotations.h"

namespace vellix {
namespace {

std::vector<std::string> keys_of(Bytes buf, std::int64_t from, std::int64_t to) {
    std::vector<std::string> keys;
    for_each_entry(buf, from, to, [&](const Token& k, const Span&) {
        keys.push_back(decode_name(as_view(buf, k.start, k.end)));
        return true;
    });
    return keys;
}

// Text ending in white-space takes the insertion without its leading space.
void append_spaced(std::string& out, std::string_view text) {
    if (!out.empty() && !text.empty() && text.front() == ' ' &&
        is_pdf_ws(static_cast<std::uint8_t>(out.back())))
        text.remove_prefix(1);
    out.append(text);
}

}  // namespace

XObjectSlot locate_subdict(const PdfDoc& doc, const TextSpan& res, std::string_view key) {
    XObjectSlot s;
    s.res = res;
    if (res.empty()) return s;
    const Span outer = dict_at(res.buf, res.from, res.to);
    if (!outer.found()) {
        s.kind = XObjectSlot::Kind::Unusable;
        return s;
    }
    const Span v = dict_value(res.buf, outer.start, outer.end, key);
    if (!v.found()) {
        s.kind = XObjectSlot::Kind::AddEntry;
        s.at = outer.end - 2;
        return s;
    }
    if (next_token(res.buf, v.start, v.end).kind == TokKind::DictOpen) {
        const Span inner = dict_at(res.buf, v.start, v.end);
        if (!inner.found()) {
            s.kind = XObjectSlot::Kind::Unusable;
            return s;
        }
        s.kind = XObjectSlot::Kind::IntoDict;
        s.at = inner.end - 2;
        s.keys = keys_of(res.buf, inner.start, inner.end);
        return s;
    }
    // A dictionary given by reference is shared with whatever else names
    // it: this page gets an inline copy with its own names added.
    s.kind = XObjectSlot::Kind::ReplaceValue;
    s.value = v;
    if (is_digit(res.buf[static_cast<std::size_t>(v.start)])) {
        std::int64_t pos = v.start;
        if (const ObjEntry* e = doc.find(parse_int_at(res.buf, pos)); e && !e->is_stream) {
            s.referenced = object_dict(doc, *e);
            if (!s.referenced.empty())
                s.keys = keys_of(s.referenced.buf, s.referenced.from, s.referenced.to);
        }
    }
    return s;
}

std::string merged_resources(std::span<const ResourceAddition> additions,
                             const std::function<std::string(std::int64_t)>& replace) {
    std::string out = " /Resources ";
    if (additions.empty()) return out;
    const XObjectSlot& first = *additions.front().slot;
    const TextSpan& r = first.res;
    if (first.kind == XObjectSlot::Kind::NoResources) {
        out += "<<";
        for (const ResourceAddition& a : additions) {
            out += " /";
            out += a.key;
            out += " <<";
            out += a.entries;
            out += " >>";
        }
        out += " >>";
        return out;
    }
    if (first.kind == XObjectSlot::Kind::Unusable) {
        rewrite_refs(r.buf, r.from, r.to, replace, out);
        return out;
    }
    // The additions edit disjoint places of the text: copy it in order,
    // several insertions at one place (two new entries) one after another.
    struct Edit {
        std::int64_t from, to;
        const ResourceAddition* add;
    };
    std::vector<Edit> edits;
    for (const ResourceAddition& a : additions) {
        const XObjectSlot& s = *a.slot;
        if (s.kind == XObjectSlot::Kind::ReplaceValue) {
            edits.push_back({s.value.start, s.value.end, &a});
        } else {
            edits.push_back({s.at, s.at, &a});
        }
    }
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& x, const Edit& y) { return x.from < y.from; });
    std::int64_t copied = r.from;
    for (const Edit& e : edits) {
        const XObjectSlot& s = *e.add->slot;
        rewrite_refs(r.buf, copied, e.from, replace, out);
        copied = e.to;
        if (s.kind == XObjectSlot::Kind::ReplaceValue) {
            out += "<<";
            if (!s.referenced.empty())
                rewrite_refs(s.referenced.buf, s.referenced.from + 2, s.referenced.to - 2, replace,
                             out);
            append_spaced(out, e.add->entries);
            out += " >>";
            continue;
        }
        std::string add;
        if (s.kind == XObjectSlot::Kind::AddEntry) {
            add = " /";
            add += e.add->key;
            add += " <<";
            add += e.add->entries;
            add += " >>";
        } else {
            add = std::string(e.add->entries);
        }
        append_spaced(out, add);
        out += ' ';
    }
    rewrite_refs(r.buf, copied, r.to, replace, out);
    return out;
}

std::string merged_resources(const XObjectSlot& slot, std::string_view entries,
                             const std::function<std::string(std::int64_t)>& replace) {
    const ResourceAddition one{&slot, "XObject", entries};
    return merged_resources(std::span<const ResourceAddition>(&one, 1), replace);
}

}  // namespace vellix
