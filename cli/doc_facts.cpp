// Reading the report's facts with the writer's tokenizer: values looked up by
// a dictionary's own keys, references followed a bounded number of times, and
// the outline and field trees walked with a visited set, so a loop in a
// damaged file ends.
#include "doc_facts.h"

#include <unordered_set>
#include <vector>

#include "api/paper.h"
#include "lex/ref_scan.h"
#include "load/object_text.h"
#include "load/page_rotation.h"
#include "write/annotations.h"
#include "write/placement.h"

namespace vellix::cli {
namespace {

constexpr int kMaxHops = 16;
// Outline items and fields counted at most; a larger count is reported as this.
constexpr std::size_t kMaxTreeItems = 1'000'000;

// The text of a value, references followed; empty when there is none.
TextSpan resolve(const PdfDoc& doc, TextSpan v) {
    for (int hop = 0; hop <= kMaxHops; ++hop) {
        const Span s = value_at(v.buf, v.from, v.to);
        if (!s.found()) return {};
        const Token first = next_token(v.buf, s.start, s.end);
        const auto c = v.buf[static_cast<std::size_t>(s.start)];
        if (first.kind != TokKind::Regular || first.end == s.end || c < '0' || c > '9')
            return TextSpan{v.buf, s.start, s.end};
        std::int64_t pos = s.start;
        std::int64_t num = 0;
        while (pos < s.end && v.buf[static_cast<std::size_t>(pos)] >= '0' &&
               v.buf[static_cast<std::size_t>(pos)] <= '9' && num < (std::int64_t{1} << 40))
            num = num * 10 + (v.buf[static_cast<std::size_t>(pos++)] - '0');
        const ObjEntry* e = doc.find(num);
        if (e == nullptr || e->is_stream) return {};
        v = object_body(doc, *e);
    }
    return {};
}

TextSpan entry(const PdfDoc& doc, const TextSpan& d, std::string_view key) {
    if (d.empty()) return {};
    const Span v = dict_value(d.buf, d.from, d.to, key);
    if (!v.found()) return {};
    return resolve(doc, TextSpan{d.buf, v.start, v.end});
}

std::string_view text_of(const TextSpan& t) {
    return t.empty() ? std::string_view() : as_view(t.buf, t.from, t.to);
}

TextSpan catalog(const PdfDoc& doc) {
    const ObjEntry* e = doc.find(doc.catalog_num >= 0 ? doc.catalog_num : doc.root_num);
    return e ? object_body(doc, *e) : TextSpan{};
}

// Items of the outline: /First, then each /Next, depth first.
std::size_t count_outline(const PdfDoc& doc) {
    const TextSpan outlines = entry(doc, catalog(doc), "Outlines");
    std::vector<TextSpan> todo;
    std::unordered_set<const std::uint8_t*> seen;
    const auto push_link = [&](const TextSpan& d, std::string_view key) {
        const Span v = d.empty() ? Span{} : dict_value(d.buf, d.from, d.to, key);
        if (!v.found()) return;
        const TextSpan item = resolve(doc, TextSpan{d.buf, v.start, v.end});
        if (!item.empty() && seen.insert(item.buf.data() + item.from).second) todo.push_back(item);
    };
    push_link(outlines, "First");
    std::size_t n = 0;
    while (!todo.empty() && n < kMaxTreeItems) {
        const TextSpan item = todo.back();
        todo.pop_back();
        ++n;
        push_link(item, "Next");
        push_link(item, "First");
    }
    return n;
}

// Fields of the form: terminal fields, reached through /Kids.
std::size_t count_fields(const PdfDoc& doc) {
    const TextSpan form = entry(doc, catalog(doc), "AcroForm");
    std::vector<TextSpan> todo;
    std::unordered_set<const std::uint8_t*> seen;
    const auto push_array = [&](const TextSpan& arr) {
        if (arr.empty()) return;
        for_each_ref(arr.buf, arr.from, arr.to, [&](const Ref& r) {
            const ObjEntry* e = doc.find(r.num);
            if (!e || e->is_stream) return;
            const TextSpan f = object_body(doc, *e);
            if (!f.empty() && seen.insert(f.buf.data() + f.from).second) todo.push_back(f);
        });
    };
    push_array(entry(doc, form, "Fields"));
    std::size_t n = 0;
    while (!todo.empty() && n < kMaxTreeItems && seen.size() < 4 * kMaxTreeItems) {
        const TextSpan f = todo.back();
        todo.pop_back();
        const TextSpan kids = entry(doc, f, "Kids");
        // A field whose kids are only its widgets still counts once.
        const std::size_t before = todo.size();
        push_array(kids);
        bool has_field_kids = false;
        for (std::size_t k = before; k < todo.size() && !has_field_kids; ++k)
            has_field_kids = !entry(doc, todo[k], "T").empty();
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

PageFacts page_facts(ObjCache& cache, const PageInfo& page) {
    const PdfDoc& doc = cache.doc();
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
    if (obj) {
        const TextSpan annots = find_page_annots(cache, *obj);
        if (!annots.empty()) {
            for_each_ref(annots.buf, annots.from, annots.to, [&](const Ref& r) {
                ++f.annotations;
                const ObjEntry* a = doc.find(r.num);
                if (!a || a->is_stream) return;
                const TextSpan d = object_body(doc, *a);
                if (text_of(entry(doc, d, "Subtype")) == "/Link") ++f.links;
            });
        }
    }
    return f;
}

DocFacts doc_facts(const PdfDoc& doc) {
    DocFacts f;
    f.pages = doc.pages.size();
    f.encrypted = doc.encrypted || doc.security;
    if (doc.security) {
        f.encryption = describe_encryption(doc.security->cipher.params());
        f.permissions = describe_permissions(doc.security->cipher.params());
    }
    f.outline_items = count_outline(doc);
    f.fields = count_fields(doc);
    return f;
}

}  // namespace vellix::cli
