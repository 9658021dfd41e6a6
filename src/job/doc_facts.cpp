// Reading the report's facts with the object model: values looked up by a
// dictionary's own keys, references followed a bounded number of times, and
// the outline and field trees walked with a visited set, so a loop in a
// damaged file ends.
#include "job/doc_facts.h"

#include <unordered_set>
#include <vector>

#include "lex/ref_scan.h"
#include "lex/value.h"
#include "load/object_text.h"
#include "load/page_rotation.h"
#include "load/paper.h"
#include "write/annotations.h"
#include "write/doc_standards.h"
#include "write/placement.h"

namespace vellix {
namespace {

// Outline items and fields counted at most; a larger count is reported as this.
constexpr std::size_t kMaxTreeItems = 1'000'000;

// The value of key in the dictionary d, references followed; absent when it
// leads to a stream or nowhere.
ValueView entry(ObjCache& cache, const ValueView& d, std::string_view key) {
    return d.is_dict() ? cache.resolve(cache.get(d.span(), key)).value : ValueView();
}

ValueView catalog(ObjCache& cache) {
    const PdfDoc& doc = cache.doc();
    const ObjEntry* e = doc.find(doc.catalog_num >= 0 ? doc.catalog_num : doc.root_num);
    return e ? cache.read(cache.body(*e)) : ValueView();
}

// Items of the outline: /First, then each /Next, depth first.
std::size_t count_outline(ObjCache& cache) {
    const ValueView outlines = entry(cache, catalog(cache), "Outlines");
    std::vector<ValueView> todo;
    std::unordered_set<const std::uint8_t*> seen;
    const auto push_link = [&](const ValueView& d, std::string_view key) {
        const ValueView item = entry(cache, d, key);
        if (item && seen.insert(item.span().buf.data() + item.span().from).second)
            todo.push_back(item);
    };
    push_link(outlines, "First");
    std::size_t n = 0;
    while (!todo.empty() && n < kMaxTreeItems) {
        const ValueView item = todo.back();
        todo.pop_back();
        ++n;
        push_link(item, "Next");
        push_link(item, "First");
    }
    return n;
}

// Fields of the form: terminal fields, reached through /Kids.
std::size_t count_fields(ObjCache& cache) {
    const PdfDoc& doc = cache.doc();
    const ValueView form = entry(cache, catalog(cache), "AcroForm");
    std::vector<ValueView> todo;
    std::unordered_set<const std::uint8_t*> seen;
    const auto push_array = [&](const ValueView& arr) {
        if (!arr.is_array()) return;
        for_each_ref(arr.span(), [&](const TextRef& r) {
            const ObjEntry* e = doc.find(r.num);
            if (!e || e->is_stream) return;
            const ValueView f = cache.read(cache.body(*e));
            if (f && seen.insert(f.span().buf.data() + f.span().from).second) todo.push_back(f);
        });
    };
    push_array(entry(cache, form, "Fields"));
    std::size_t n = 0;
    while (!todo.empty() && n < kMaxTreeItems && seen.size() < 4 * kMaxTreeItems) {
        const ValueView f = todo.back();
        todo.pop_back();
        const ValueView kids = entry(cache, f, "Kids");
        // A field whose kids are only its widgets still counts once.
        const std::size_t before = todo.size();
        push_array(kids);
        bool has_field_kids = false;
        for (std::size_t k = before; k < todo.size() && !has_field_kids; ++k)
            has_field_kids = static_cast<bool>(entry(cache, todo[k], "T"));
        if (!has_field_kids) {
            todo.resize(before);
            ++n;
        }
    }
    return n;
}

}  // namespace

ShownSize shown_size(const PdfDoc& doc, const PageInfo& page) {
    ShownSize s;
    s.rotation = effective_rotation(doc, doc.find(page.obj_num), page);
    const bool turned = s.rotation == 90 || s.rotation == 270;
    s.width_pt = turned ? page.height : page.width;
    s.height_pt = turned ? page.width : page.height;
    return s;
}

PageFacts PageFactsReader::facts(const PageInfo& page) {
    const PdfDoc& doc = cache_.doc();
    PageFacts f;
    f.crop = page_box(doc, page, PageBoxKind::crop);
    f.media = page_box(doc, page, PageBoxKind::media);
    f.trim = page_box(doc, page, PageBoxKind::trim);
    f.bleed = page_box(doc, page, PageBoxKind::bleed);
    f.art = page_box(doc, page, PageBoxKind::art);
    const ObjEntry* obj = doc.find(page.obj_num);
    const ShownSize shown = shown_size(doc, page);
    f.rotation = shown.rotation;
    f.width_pt = shown.width_pt;
    f.height_pt = shown.height_pt;
    f.paper = match_paper(f.width_pt, f.height_pt);
    f.orientation = f.width_pt > f.height_pt   ? "landscape"
                    : f.width_pt < f.height_pt ? "portrait"
                                               : "square";
    const TextSpan annots = obj ? find_page_annots(cache_, *obj) : TextSpan{};
    if (annots.empty()) return f;
    // Pages may share one array: it is counted once.
    const auto [known, fresh] = annot_counts_.try_emplace(annots.buf.data() + annots.from);
    if (fresh) {
        auto& counts = known->second;  // a lambda may not capture a structured binding
        for_each_ref(annots, [&](const TextRef& r) {
            ++counts.first;
            const ObjEntry* a = doc.find(r.num);
            if (!a || a->is_stream) return;
            if (entry(cache_, cache_.read(cache_.body(*a)), "Subtype").is_name("Link"))
                ++counts.second;
        });
    }
    f.annotations = known->second.first;
    f.links = known->second.second;
    return f;
}

DocFacts doc_summary(const PdfDoc& doc) {
    DocFacts f;
    f.pages = doc.pages_in_tree.value_or(doc.pages.size());
    f.encrypted = doc.encrypted || doc.security;
    if (doc.security) {
        f.encryption = describe_encryption(doc.security->cipher.params());
        f.permissions = describe_permissions(doc.security->cipher.params());
    }
    return f;
}

DocFacts doc_facts(const PdfDoc& doc) {
    DocFacts f = doc_summary(doc);
    ObjCache cache(doc);
    f.outline_items = count_outline(cache);
    f.fields = count_fields(cache);
    const DocStandards claims = read_doc_standards(doc);
    if (claims.version > 0) f.version = version_text(claims.version);
    if (claims.pdfa_part > 0) {
        f.pdfa = "PDF/A-" + std::to_string(claims.pdfa_part);
        if (claims.pdfa_conformance != 0)
            f.pdfa += static_cast<char>(claims.pdfa_conformance | 0x20);
    }
    f.pdfx = claims.pdfx;
    return f;
}

}  // namespace vellix
