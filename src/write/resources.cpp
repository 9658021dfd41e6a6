// The resource plan: which objects travel with the pages, their new numbers,
// the pages' rewritten resource dictionaries, the drawing of their visible
// annotations, and the copies themselves.
#include "write/resources.h"

#include <algorithm>
#include <climits>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "base/format_number.h"
#include "lex/ref_scan.h"
#include "lex/token.h"
#include "lex/value.h"
#include "load/classify.h"
#include "load/object_text.h"
#include "load/page_rotation.h"
#include "write/annotations.h"
#include "write/obj_cache.h"
#include "write/object_sink.h"
#include "write/placement.h"
#include "write/xobject_merge.h"

namespace vellix {
namespace {

// A slot per old number: kUnassigned, kNull, or 1 + the index of its copy.
constexpr std::int32_t kUnassigned = 0;
constexpr std::int32_t kNull = -1;  // back-pointer to the page tree: written as null
constexpr std::size_t kMaxCopies = INT32_MAX - 1;

// A stream's dictionary with its /Length entries left out (the copy states
// the length of the data it carries instead): "<<" .. without the ">>" and
// without the spaces before it. Only spaces and tabs are trimmed: a line
// feed may end a comment.
std::string dict_without_length(const TextSpan& d, ValueTree& tree) {
    std::string out;
    std::int64_t copied = d.from;
    const auto blank = [&](std::int64_t i) {
        const std::uint8_t c = d.buf[static_cast<std::size_t>(i)];
        return c == ' ' || c == '\t';
    };
    (void)tree.parse_top_level(d);
    for (const ValueView::Entry& e : tree.root().entries()) {
        if (e.key.text() != "/Length") continue;
        out.append(as_view(d.buf, copied, e.key.span().from));
        // A value with a stray opener runs on to the dictionary's end.
        copied = std::min(e.value.span().to, d.to - 2);
        while (copied < d.to - 2 && blank(copied)) ++copied;
    }
    out.append(as_view(d.buf, copied, d.to - 2));  // d ends with ">>"
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    return out;
}

}  // namespace

struct ResourcePlan::Impl {
    std::int64_t first_num = 0;
    std::vector<std::int32_t> by_old;
    std::unordered_map<std::int64_t, std::int32_t> by_old_far;  // numbers the index cannot hold
    std::vector<std::int64_t> copies;                           // old number of copy j
    std::vector<std::int32_t> page_text;  // per page: index in suffixes, or -1
    std::vector<std::string> suffixes;

    // What a page with drawn annotations or a transparency group adds.
    struct PageExtra {
        std::vector<AnnotDraw> draws;
        XObjectSlot slot;
        XObjectSlot layers;  // where the layers' names go, when a drawing has /OC
        TextSpan group;
        std::string suffix;      // resources with the appearances' names merged in
        std::string ops;         // the drawing operators
        std::string xobjects;    // " /Ap0 12 0 R .."
        std::string properties;  // " /Oc0 12 0 R ..": the layers the operators mark
        std::string group_entry;
    };
    std::vector<std::int32_t> page_extra;  // per page: index in extras, or -1
    std::vector<PageExtra> extras;
    // Appearance streams whose dictionary lacks /Subtype: Do needs a form,
    // and viewers draw appearances as forms whatever they say.
    std::unordered_map<std::int64_t, bool> make_form;
    std::string catalog_entries;  // " /OCProperties .." or ""
    // Kept documents: where references that are not copied lead instead.
    const CopyHooks* hooks = nullptr;
    ValueTree scratch;  // for the stream dictionaries follow reads
    std::unordered_map<std::int64_t, std::int64_t> redirected;

    const PageExtra* extra(std::size_t page_index) const {
        if (page_index >= page_extra.size() || page_extra[page_index] < 0) return nullptr;
        return &extras[static_cast<std::size_t>(page_extra[page_index])];
    }

    std::int32_t lookup(std::int64_t num) const {
        if (num >= 0 && num < static_cast<std::int64_t>(by_old.size()))
            return by_old[static_cast<std::size_t>(num)];
        const auto it = by_old_far.find(num);
        return it == by_old_far.end() ? kUnassigned : it->second;
    }

    void assign(const PdfDoc& doc, std::int64_t num) {
        std::int32_t* slot = nullptr;
        if (num >= 0 && num < static_cast<std::int64_t>(by_old.size())) {
            slot = &by_old[static_cast<std::size_t>(num)];
        } else {
            slot = &by_old_far[num];
        }
        if (*slot != kUnassigned) return;
        if (hooks && hooks->redirect) {
            if (const std::int64_t to = hooks->redirect(num); to >= 0) {
                *slot = kNull;
                if (to > 0) redirected.emplace(num, to);
                return;
            }
        }
        if (const ObjEntry* e = doc.find(num)) {
            const ObjType t = obj_type(doc, *e);
            if (t == ObjType::Page || t == ObjType::Pages) {
                *slot = kNull;
                return;
            }
        }
        if (copies.size() >= kMaxCopies) {
            *slot = kNull;
            return;
        }
        copies.push_back(num);
        *slot = static_cast<std::int32_t>(copies.size());
    }

    std::string replacement(std::int64_t num) const {
        const std::int32_t k = lookup(num);
        if (k > 0) return fmt_ld(first_num + k - 1) + " 0 R";
        if (const auto it = redirected.find(num); it != redirected.end())
            return fmt_ld(it->second) + " 0 R";
        return "null";
    }

    void assign_all(const PdfDoc& doc, const TextSpan& text) {
        for_each_ref(text, [&](const TextRef& r) { assign(doc, r.num); });
    }

    // Follows the references of copy j, whose numbers come after all others met so far.
    void follow(const PdfDoc& doc, std::int64_t old_num) {
        const ObjEntry* e = doc.find(old_num);
        if (e == nullptr) return;
        if (e->is_stream && !e->in_objstm) {
            const TextSpan d = stream_dict(doc, *e);
            if (d.empty()) return;
            const std::string text = dict_without_length(d, scratch);
            const Bytes b = as_bytes(text);
            assign_all(doc, TextSpan{b, 0, ssize(b)});
            return;
        }
        // What append_copies writes as null reaches nothing.
        const TextSpan body = complete_body(doc, *e);
        assign_all(doc, body);
    }
};

namespace {

// What an object's own /Resources entry holds: a dictionary in its bytes, or
// the number of the object that holds one; neither when there is no entry.
struct ResourcesEntry {
    TextSpan inline_dict;
    std::int64_t ref_num = -1;
};

ResourcesEntry own_resources(ObjCache& cache, const ObjEntry& holder) {
    ResourcesEntry out;
    const ValueView v = cache.get(holder, "Resources");
    // A dictionary that does not close within the page's own text has run on
    // into the next object (whose header it would carry into the output): the
    // page then has no resources of its own and may inherit some.
    if (v.is_dict()) {
        if (v.closed()) out.inline_dict = v.span();
    } else if (const auto ref = v.ref()) {
        out.ref_num = ref->num;
    }
    return out;
}

// The value of key in the dictionary of obj when it is a whole dictionary,
// or a reference to a non-stream object holding one that accept takes;
// empty otherwise.
template <class Accept>
TextSpan dict_or_ref_value(ObjCache& cache, const ObjEntry& obj, std::string_view key,
                           Accept accept) {
    const PdfDoc& doc = cache.doc();
    const ValueView v = cache.get(obj, key);
    if (v.is_dict()) return v.closed() ? v.span() : TextSpan{};
    const auto ref = v.ref();
    const ObjEntry* e = ref && ref->num > 0 ? doc.find(ref->num) : nullptr;
    const bool named_dict = e && !e->is_stream && !object_dict(doc, *e).empty() && accept(*e);
    return named_dict ? v.span() : TextSpan{};
}

// The page's own /Group: a dictionary, or a reference to an object holding
// one; anything else is no group a viewer would use.
TextSpan page_group(ObjCache& cache, const ObjEntry& page) {
    const PdfDoc& doc = cache.doc();
    return dict_or_ref_value(cache, page, "Group",
                             [&](const ObjEntry& e) { return obj_type(doc, e) == ObjType::Other; });
}

// The catalog's /OCProperties: a dictionary, or a reference to an object
// holding one. Without it in the output every layer would count as on.
TextSpan catalog_oc_properties(ObjCache& cache) {
    const PdfDoc& doc = cache.doc();
    const ObjEntry* cat = doc.find(doc.catalog_num);
    if (cat == nullptr || obj_type(doc, *cat) != ObjType::Other) return {};
    return dict_or_ref_value(cache, *cat, "OCProperties", [](const ObjEntry&) { return true; });
}

}  // namespace

ResourcePlan ResourcePlan::collect(const PdfDoc& doc, std::int64_t first_num) {
    ObjCache cache(doc);
    return collect(cache, first_num);
}

ResourcePlan ResourcePlan::collect(ObjCache& cache, std::int64_t first_num,
                                   const CopyHooks* hooks) {
    const PdfDoc& doc = cache.doc();
    auto impl = std::make_shared<Impl>();
    Impl& p = *impl;
    p.first_num = first_num;
    p.hooks = hooks;
    p.by_old.assign(doc.by_num.size(), kUnassigned);
    p.page_text.assign(doc.pages.size(), -1);

    // Many pages share one dictionary (an object, or a /Pages node's):
    // each distinct text is scanned and rewritten once.
    std::vector<TextSpan> texts;
    std::unordered_map<std::int64_t, std::int32_t> by_ref, by_owner;
    std::unordered_map<std::string_view, std::int32_t> by_text;
    std::unordered_map<const std::uint8_t*, std::int32_t> by_start;
    auto intern_text = [&](const TextSpan& t) -> std::int32_t {
        if (t.empty()) return -1;
        // The same span again (a page listed many times) is not hashed again.
        const std::uint8_t* start = t.buf.data() + t.from;
        if (auto known = by_start.find(start); known != by_start.end()) return known->second;
        auto [it, fresh] =
            by_text.emplace(as_view(t.buf, t.from, t.to), static_cast<std::int32_t>(texts.size()));
        if (fresh) {
            texts.push_back(t);
            p.assign_all(doc, t);
        }
        by_start.emplace(start, it->second);
        return it->second;
    };
    auto intern = [&](const ResourcesEntry& r) -> std::int32_t {
        if (r.ref_num <= 0) return intern_text(r.inline_dict);
        if (auto it = by_ref.find(r.ref_num); it != by_ref.end()) return it->second;
        const ObjEntry* e = doc.find(r.ref_num);
        const std::int32_t idx = e ? intern_text(object_dict(doc, *e)) : -1;
        by_ref.emplace(r.ref_num, idx);
        return idx;
    };

    // A page object listed many times is read once.
    std::unordered_map<std::int64_t, std::int32_t> by_page;
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        const PageInfo& info = doc.pages[i];
        const ObjEntry* page = doc.find(info.obj_num);
        if (page == nullptr) continue;
        auto [own, fresh] = by_page.try_emplace(info.obj_num, -1);
        if (fresh) own->second = intern(own_resources(cache, *page));
        std::int32_t idx = own->second;
        if (idx < 0 && info.resources_owner > 0) {
            if (auto it = by_owner.find(info.resources_owner); it != by_owner.end()) {
                idx = it->second;
            } else {
                const ObjEntry* owner = doc.find(info.resources_owner);
                idx = owner ? intern(own_resources(cache, *owner)) : -1;
                by_owner.emplace(info.resources_owner, idx);
            }
        }
        p.page_text[i] = idx;
    }

    // Everything the copies reach, breadth first: copies.size() grows as
    // references to new objects are met.
    std::size_t followed = 0;
    for (; followed < p.copies.size(); ++followed) p.follow(doc, p.copies[followed]);

    // Then what only the pages' groups and annotations reach, numbered after
    // everything the resources reach.
    // Pages that repeat one page object, or share an /Annots array and their
    // resources, share what they add: the work and the memory stay
    // proportional to the file, not to pages times annotations.
    p.page_extra.assign(doc.pages.size(), -1);
    using ExtraKey =
        std::tuple<const std::uint8_t*, const std::uint8_t*, std::int64_t, std::int32_t>;
    std::map<ExtraKey, std::int32_t> extra_of;
    AnnotationFinder finder(cache);
    struct PageRead {
        TextSpan group, annots;
    };
    std::unordered_map<std::int64_t, PageRead> read_of;  // by page object number
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        const ObjEntry* page = doc.find(doc.pages[i].obj_num);
        if (page == nullptr) continue;
        auto [read, fresh] = read_of.try_emplace(page->num);
        if (fresh)
            read->second = PageRead{page_group(cache, *page), find_page_annots(cache, *page)};
        Impl::PageExtra x;
        x.group = read->second.group;
        const TextSpan annots = read->second.annots;
        if (x.group.empty() && annots.empty()) continue;
        const std::int64_t rotation =
            effective_rotation(cache.rotate_own(*page, doc.pages[i]), doc.pages[i]);
        const ExtraKey key{x.group.empty() ? nullptr : x.group.buf.data() + x.group.from,
                           annots.empty() ? nullptr : annots.buf.data() + annots.from, rotation,
                           p.page_text[i]};
        if (auto it = extra_of.find(key); it != extra_of.end()) {
            p.page_extra[i] = it->second;
            continue;
        }
        if (!x.group.empty()) p.assign_all(doc, x.group);
        if (!annots.empty() && (!hooks || hooks->draw_annotations))
            x.draws = finder.draws(annots, rotation);
        if (!x.draws.empty()) {
            const std::int32_t t = p.page_text[i];
            const TextSpan res = t < 0 ? TextSpan{} : texts[static_cast<std::size_t>(t)];
            x.slot = locate_xobjects(cache, res);
            if (x.slot.kind == XObjectSlot::Kind::Unusable) x.draws.clear();
            const bool layered = std::any_of(x.draws.begin(), x.draws.end(),
                                             [](const AnnotDraw& d) { return !d.oc.empty(); });
            if (layered) x.layers = locate_subdict(cache, res, "Properties");
            // Layers that cannot be named are not marked: drawn as before.
            if (x.layers.kind == XObjectSlot::Kind::Unusable)
                for (AnnotDraw& d : x.draws) d.oc = {};
        }
        std::erase_if(x.draws, [&](const AnnotDraw& d) {
            p.assign(doc, d.appearance);
            return p.lookup(d.appearance) <= 0;
        });
        for (const AnnotDraw& d : x.draws)
            if (!d.oc.empty()) p.assign_all(doc, d.oc);
        for (const AnnotDraw& d : x.draws) {
            const TextSpan sd = stream_dict(doc, *doc.find(d.appearance));
            if (!cache.get(sd, "Subtype")) p.make_form[d.appearance] = true;
        }
        const bool adds = !x.group.empty() || !x.draws.empty();
        const std::int32_t idx = adds ? static_cast<std::int32_t>(p.extras.size()) : -1;
        extra_of.emplace(key, idx);
        if (!adds) continue;
        p.page_extra[i] = idx;
        p.extras.push_back(std::move(x));
    }
    for (; followed < p.copies.size(); ++followed) p.follow(doc, p.copies[followed]);

    // Then what only a kept document's further parts reach.
    if (hooks) {
        for (const TextSpan& r : hooks->roots) p.assign_all(doc, r);
        for (; followed < p.copies.size(); ++followed) p.follow(doc, p.copies[followed]);
    }
    // Then the optional content: every group it names, once, the same copies
    // the pages' /Properties and the forms' /OC name, so that a layer the
    // input hides by default stays hidden and toggling it still works.
    const TextSpan oc_properties = catalog_oc_properties(cache);
    if (!oc_properties.empty()) {
        p.assign_all(doc, oc_properties);
        for (; followed < p.copies.size(); ++followed) p.follow(doc, p.copies[followed]);
    }
    p.hooks = nullptr;  // not kept past the call

    p.suffixes.reserve(texts.size());
    for (const TextSpan& t : texts) {
        std::string s = " /Resources ";
        rewrite_refs(
            t, [&](std::int64_t n) { return p.replacement(n); }, s);
        p.suffixes.push_back(std::move(s));
    }

    const auto replace = [&](std::int64_t n) { return p.replacement(n); };
    if (!oc_properties.empty()) {
        p.catalog_entries = " /OCProperties ";
        rewrite_refs(oc_properties, replace, p.catalog_entries);
    }
    for (Impl::PageExtra& x : p.extras) {
        if (!x.group.empty()) {
            x.group_entry = " /Group ";
            rewrite_refs(x.group, replace, x.group_entry);
        }
        if (x.draws.empty()) continue;
        // One name per distinct appearance; several annotations may share one.
        const std::string prefix = unused_name_prefix(x.slot.keys);
        const std::string layer_prefix = unused_name_prefix(x.layers.keys, "Oc");
        std::unordered_map<std::int64_t, std::size_t> named;
        std::unordered_map<const std::uint8_t*, std::size_t> layer_named;  // by /OC value
        for (const AnnotDraw& d : x.draws) {
            auto [it, fresh] = named.emplace(d.appearance, named.size());
            const std::string name = prefix + fmt_ld(static_cast<std::int64_t>(it->second));
            if (fresh) x.xobjects += " /" + name + " " + replace(d.appearance);
            if (!x.ops.empty()) x.ops += '\n';
            if (d.oc.empty()) {
                x.ops += draw_operator(d, name);
                continue;
            }
            // Marked as content of the annotation's layer.
            auto [lt, new_layer] =
                layer_named.emplace(d.oc.buf.data() + d.oc.from, layer_named.size());
            const std::string layer = layer_prefix + fmt_ld(static_cast<std::int64_t>(lt->second));
            if (new_layer) {
                x.properties += " /" + layer + " ";
                rewrite_refs(d.oc, replace, x.properties);
            }
            x.ops += "/OC /" + layer + " BDC " + draw_operator(d, name) + " EMC";
        }
        if (x.properties.empty()) {
            x.suffix = merged_resources(x.slot, x.xobjects, replace);
        } else {
            const ResourceAddition adds[] = {{&x.slot, "XObject", x.xobjects},
                                             {&x.layers, "Properties", x.properties}};
            x.suffix = merged_resources(adds, replace);
        }
    }

    ResourcePlan plan;
    plan.impl_ = std::move(impl);
    return plan;
}

std::string ResourcePlan::resources_suffix(const PdfDoc&, std::size_t page_index,
                                           bool with_annotations) const {
    if (!impl_ || page_index >= impl_->page_text.size()) return {};
    if (const Impl::PageExtra* x = impl_->extra(page_index);
        with_annotations && x && !x->draws.empty())
        return x->suffix;
    const std::int32_t idx = impl_->page_text[page_index];
    return idx < 0 ? std::string() : impl_->suffixes[static_cast<std::size_t>(idx)];
}

std::string ResourcePlan::annotation_ops(std::size_t page_index) const {
    const Impl::PageExtra* x = impl_ ? impl_->extra(page_index) : nullptr;
    return x ? x->ops : std::string();
}

std::string ResourcePlan::annotation_xobjects(std::size_t page_index) const {
    const Impl::PageExtra* x = impl_ ? impl_->extra(page_index) : nullptr;
    return x ? x->xobjects : std::string();
}

std::string ResourcePlan::annotation_properties(std::size_t page_index) const {
    const Impl::PageExtra* x = impl_ ? impl_->extra(page_index) : nullptr;
    return x && !x->properties.empty() ? " /Properties <<" + x->properties + " >>" : std::string();
}

std::string ResourcePlan::catalog_entries() const {
    return impl_ ? impl_->catalog_entries : std::string();
}

std::string ResourcePlan::group_entry(std::size_t page_index) const {
    const Impl::PageExtra* x = impl_ ? impl_->extra(page_index) : nullptr;
    return x ? x->group_entry : std::string();
}

std::string ResourcePlan::reference(std::int64_t num) const {
    return impl_ ? impl_->replacement(num) : std::string("null");
}

std::int64_t ResourcePlan::count() const {
    return impl_ ? static_cast<std::int64_t>(impl_->copies.size()) : 0;
}

void ResourcePlan::append_copies(const PdfDoc& doc, ByteBuf& out,
                                 std::vector<std::int64_t>& offsets,
                                 const BodyRewriter* rewrite) const {
    OutputImage image(out, false);
    ObjectSink sink(image, offsets, nullptr, false, CompactRules{});
    append_copies(doc, sink, rewrite);
}

void ResourcePlan::append_copies(const PdfDoc& doc, ObjectSink& sink,
                                 const BodyRewriter* rewrite) const {
    if (!impl_) return;
    OutputImage& out = sink.out();
    const Impl& p = *impl_;
    const auto replace = [&](std::int64_t n) { return p.replacement(n); };
    std::string text;
    ValueTree tree;  // for the stream dictionaries copied
    for (std::size_t j = 0; j < p.copies.size(); ++j) {
        const std::int64_t m = p.first_num + static_cast<std::int64_t>(j);
        sink.begin(m);
        text.clear();
        const ObjEntry* e = doc.find(p.copies[j]);
        if (e != nullptr && e->is_stream && !e->in_objstm) {
            const TextSpan d = stream_dict(doc, *e);
            if (d.empty() && e->dict_off >= 0) {
                text += "null\nendobj\n";  // a dictionary that never closes
                out.append(text);
                continue;
            }
            const Bytes data = stream_data(doc, *e);
            if (d.empty()) {
                text += "<<";
            } else {
                const std::string dict = dict_without_length(d, tree);
                const Bytes b = as_bytes(dict);
                rewrite_refs(TextSpan{b, 0, ssize(b)}, replace, text);
            }
            if (p.make_form.count(p.copies[j])) text += " /Subtype /Form";
            text += " /Length " + fmt_ld(static_cast<std::int64_t>(data.size())) + " >>\nstream\n";
            out.append(text);
            out.append_stable(data);
            out.append("\nendstream\nendobj\n");
            continue;
        }
        const TextSpan body = e ? complete_body(doc, *e) : TextSpan{};
        const std::size_t head = text.size();
        if (!body.empty() && !(rewrite && (*rewrite)(p.copies[j], body, text)))
            rewrite_refs(body, replace, text);
        if (next_token(as_bytes(text), static_cast<std::int64_t>(head), ssize(as_bytes(text)))
                .kind == TokKind::End) {
            text.resize(head);
            text += "null";  // missing, empty or left open: no usable value
        }
        if (text.back() != '\n' && text.back() != '\r') text += '\n';
        text += "endobj\n";
        out.append(text);
    }
}

}  // namespace vellix
