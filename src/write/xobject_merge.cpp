// Merging added /XObject names into a page's resource dictionary text.
#include "write/xobject_merge.h"

#include "lex/tokens.h"
#include "write/annotations.h"
#include "write/ref_scan.h"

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

XObjectSlot locate_xobjects(const PdfDoc& doc, const TextSpan& res) {
    XObjectSlot s;
    s.res = res;
    if (res.empty()) return s;
    const Span outer = dict_at(res.buf, res.from, res.to);
    if (!outer.found()) {
        s.kind = XObjectSlot::Kind::Unusable;
        return s;
    }
    const Span v = dict_value(res.buf, outer.start, outer.end, "XObject");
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

std::string merged_resources(const XObjectSlot& slot, std::string_view entries,
                             const std::function<std::string(std::int64_t)>& replace) {
    std::string out = " /Resources ";
    const TextSpan& r = slot.res;
    switch (slot.kind) {
        case XObjectSlot::Kind::NoResources:
            out += "<< /XObject <<";
            out += entries;
            out += " >> >>";
            break;
        case XObjectSlot::Kind::Unusable:
            rewrite_refs(r.buf, r.from, r.to, replace, out);
            break;
        case XObjectSlot::Kind::AddEntry:
        case XObjectSlot::Kind::IntoDict: {
            rewrite_refs(r.buf, r.from, slot.at, replace, out);
            std::string add;
            if (slot.kind == XObjectSlot::Kind::AddEntry) {
                add = " /XObject <<";
                add += entries;
                add += " >>";
            } else {
                add = std::string(entries);
            }
            append_spaced(out, add);
            out += ' ';
            rewrite_refs(r.buf, slot.at, r.to, replace, out);
            break;
        }
        case XObjectSlot::Kind::ReplaceValue:
            rewrite_refs(r.buf, r.from, slot.value.start, replace, out);
            out += "<<";
            if (!slot.referenced.empty())
                rewrite_refs(slot.referenced.buf, slot.referenced.from + 2, slot.referenced.to - 2,
                             replace, out);
            append_spaced(out, entries);
            out += " >>";
            rewrite_refs(r.buf, slot.value.end, r.to, replace, out);
            break;
    }
    return out;
}

}  // namespace vellix
