// Merging added /XObject and /Properties names into a page's resource
// dictionary text.
#include "write/xobject_merge.h"

#include <algorithm>

#include "lex/bytes.h"
#include "lex/ref_scan.h"
#include "lex/reference.h"
#include "lex/value.h"
#include "write/annotations.h"

namespace vellix {
namespace {

// The names of the dictionary that starts d, decoded.
std::vector<std::string> keys_of(ObjCache& cache, const TextSpan& d) {
    std::vector<std::string> keys;
    for (const ValueView::Entry& e : cache.read(d).entries()) keys.push_back(decode_name(e.name()));
    return keys;
}

// Text ending in white-space takes the insertion without its leading space.
void append_spaced(std::string& out, std::string_view text) {
    // With out ending in "5 0 R " and text " /Im1 9 0 R" the two join with a single space; with
    // out ending in ">>" the leading space stays and keeps them apart.
    if (!out.empty() && !text.empty() && text.front() == ' ' &&
        is_pdf_ws(static_cast<std::uint8_t>(out.back())))
        text.remove_prefix(1);
    out.append(text);
}

}  // namespace

XObjectSlot locate_subdict(ObjCache& cache, const TextSpan& res, std::string_view key) {
    XObjectSlot s;
    s.res = res;
    if (res.empty()) return s;
    const ValueView outer = cache.read(res);
    // The insertion points below are counted back from a closing ">>", so text without one has no
    // place to insert at.
    if (!outer.is_dict() || !outer.closed()) {
        s.kind = XObjectSlot::Kind::Unusable;
        return s;
    }
    const ValueView v = cache.get(res, key);
    if (!v) {
        s.kind = XObjectSlot::Kind::AddEntry;
        // The span ends just past the ">>", so stepping back 2 gives the position of its first
        // character: for "<< /A 1 >>" starting at 0, to is 10 and at is 8.
        s.at = outer.span().to - 2;
        return s;
    }
    if (v.is_dict()) {
        if (!v.closed()) {
            s.kind = XObjectSlot::Kind::Unusable;
            return s;
        }
        s.kind = XObjectSlot::Kind::IntoDict;
        s.at = v.span().to - 2;
        s.keys = keys_of(cache, v.span());
        return s;
    }
    // A dictionary given by reference is shared with whatever else names
    // it: this page gets an inline copy with its own names added.
    s.kind = XObjectSlot::Kind::ReplaceValue;
    s.value = v.span();
    const PdfDoc& doc = cache.doc();
    // A value that is no reference, or one that leads to no object or to a stream, leaves
    // referenced and keys empty; merged_resources then builds the replacement from the added
    // entries alone.
    if (const std::int64_t num = referenced_number(v.span()); num >= 0) {
        if (const ObjEntry* e = doc.find(num); e && !e->is_stream) {
            s.referenced = object_dict(doc, *e);
            if (!s.referenced.empty()) s.keys = keys_of(cache, s.referenced);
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
        rewrite_refs(r, replace, out);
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
            edits.push_back({s.value.from, s.value.to, &a});
        } else {
            // An empty range, with both ends equal, removes no text and marks a pure insertion.
            edits.push_back({s.at, s.at, &a});
        }
    }
    // Sorting by position lets one forward pass copy the text whatever order the additions came
    // in; stability keeps two new entries at the same ">>" in the order given.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& x, const Edit& y) { return x.from < y.from; });
    std::int64_t copied = r.from;
    for (const Edit& e : edits) {
        const XObjectSlot& s = *e.add->slot;
        // Copies the untouched text before this edit, then skips to the edit's end, which drops
        // the old value in the ReplaceValue case. The added entries do not go through replace, so
        // references inside them must already carry the output's numbers.
        rewrite_refs(TextSpan{r.buf, copied, e.from}, replace, out);
        copied = e.to;
        if (s.kind == XObjectSlot::Kind::ReplaceValue) {
            out += "<<";
            // The copied body leaves out the outer "<<" and ">>", 2 characters at each side,
            // because this branch writes its own pair around the body and the new entries.
            if (!s.referenced.empty())
                rewrite_refs(TextSpan{s.referenced.buf, s.referenced.from + 2, s.referenced.to - 2},
                             replace, out);
            append_spaced(out, e.add->entries);
            out += " >>";
            continue;
        }
        // If replace keeps the 5, "<< /Font 5 0 R >>" with an AddEntry slot for XObject and
        // entries " /Im1 9 0 R" becomes "<< /Font 5 0 R /XObject << /Im1 9 0 R >> >>".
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
    rewrite_refs(TextSpan{r.buf, copied, r.to}, replace, out);
    return out;
}

std::string merged_resources(const XObjectSlot& slot, std::string_view entries,
                             const std::function<std::string(std::int64_t)>& replace) {
    const ResourceAddition one{&slot, "XObject", entries};
    return merged_resources(std::span<const ResourceAddition>(&one, 1), replace);
}

}  // namespace vellix
