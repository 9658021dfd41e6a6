// The kept document's plan: page geometries, which annotation lies on which
// page, where references lead, and the rewriting of what is copied.
#include "write/keep_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/format_number.h"
#include "lex/editable_value.h"
#include "lex/string_bytes.h"
#include "load/classify.h"
#include "load/object_text.h"
#include "load/page_rotation.h"
#include "write/annotations.h"
#include "write/keep_catalog.h"
#include "write/keep_geometry.h"
#include "write/keep_struct_tree.h"
#include "write/keep_targets.h"
#include "write/object_sink.h"
#include "write/placement_matrix.h"
#include "write/tree_links.h"

namespace vellix {
namespace {

// The page entries a reader acts on: opening and closing actions, the tab
// order, the transition and the display time, the producer's private data,
// the associated files.
constexpr std::string_view kPageKeys[] = {"AA", "Tabs", "Trans", "Dur", "PieceInfo", "AF"};
// A page entry's value longer than this is written as an object of its own.
constexpr std::size_t kMaxInlineEntry = 256;

}  // namespace

struct KeepPlan::Impl {
    const PdfDoc& doc;
    const ScaleOptions& options;
    bool live = false;
    std::vector<std::optional<PageGeometry>> geometry;  // per page
    // Per page: the first page placed exactly alike (same printed matrix,
    // rotation and scale). What pages share is written once per placement.
    std::vector<std::size_t> placement;
    std::unordered_map<std::int64_t, std::size_t> page_of;   // input page object: first index
    std::unordered_map<std::int64_t, std::size_t> annot_of;  // annotation object: its page
    std::vector<TextSpan> annots;                            // per page: its /Annots array
    CatalogParts catalog;
    std::optional<TreeLinks> links;  // loops of the outline and the fields, cut
    std::optional<StructTree> tree;  // the structure tree, when kept
    CopyHooks hooks;
    BodyRewriter rewrite;
    ValueTree scratch;  // for the lookups of the redirection
    const ResourcePlan* copies = nullptr;
    std::int64_t first_made = 0;

    // An appearance wrapped to turn with its page, or to show only its part
    // inside the page's box: one per (appearance, rotation, box).
    using WrapperKey = std::tuple<std::int64_t, std::int64_t, std::array<double, 4>>;
    std::map<WrapperKey, std::int64_t> wrapper_num;
    bool clipped = false;  // an annotation partly outside its page's box was cut to it
    // Objects made while rewriting (wrappers, shared /Annots arrays): their
    // bodies, numbered from first_made on.
    std::vector<std::string> made;
    // /Annots arrays that several pages share: the pages share one written
    // array too, so the output stays proportional to the input.
    std::unordered_map<const std::uint8_t*, std::size_t> array_pages;
    std::unordered_map<const std::uint8_t*, std::size_t> array_home;  // its first page
    std::map<std::pair<const std::uint8_t*, std::size_t>, std::int64_t> array_num;
    // An annotation also listed by pages placed otherwise than its first
    // page: its copy mapped for such a placement, by (annotation, placement).
    std::map<std::pair<std::int64_t, std::size_t>, std::int64_t> copy_num;
    // Bytes of the input that copies per placement may still read: past it,
    // pages placed otherwise share the first page's annotations, so a file
    // of many placements sharing many annotations stays proportional.
    std::size_t copy_budget = 0;

    bool budget_ran_out = false;

    // The metadata written anew without a claim the output breaks, and
    // whether /Info loses its PDF/X keys.
    std::optional<std::string> claimless_xmp;
    bool info_without_pdfx = false;

    bool spend(std::size_t bytes) {
        if (bytes > copy_budget) {
            budget_ran_out = true;
            return false;
        }
        copy_budget -= bytes;
        return true;
    }

    std::int64_t make(std::string body) {
        made.push_back(std::move(body));
        return first_made + static_cast<std::int64_t>(made.size()) - 1;
    }
    KeepReport counts;
    // Per page: its own entries a reader acts on (/AA, /Tabs, ..), key
    // without its slash and value.
    std::vector<std::vector<std::pair<std::string, TextSpan>>> page_parts;
    // The text each page entry's value is written as, by where it lies
    // (empty until written).
    std::unordered_map<const std::uint8_t*, std::string> page_entry_text;
    bool thumbnails = false;        // a page had /Thumb, left out
    bool attachments_gone = false;  // an /AF, /EF or file attachment left out
    bool out_of_view = false;       // an annotation outside its page's box left out
    double doc_scale = 1;           // the first placed page's, for what lies on no page
    KeptTargets targets{doc, options.page_selection, page_of, geometry};

    Impl(const PdfDoc& d, const ScaleOptions& o) : doc(d), options(o) {}

    // The output's page (or sheet) that shows page i.
    std::int64_t page_num(std::size_t i) const { return new_page_number(i, options.sheets); }

    bool link_leads_off(const EditableValue& annot) {
        const EditableValue* sub = annot.get("Subtype");
        return sub && sub->is_name("Link") && targets.leads_to_page_left_out(annot);
    }

    // Whether the annotation lies wholly outside the placed box of its page:
    // a reader draws nothing there. Popups open beside their parent wherever
    // the viewer puts them, and an annotation of no area shows nothing.
    bool outside_box(const EditableValue& annot, std::size_t page) const {
        const auto& g = geometry[page];
        if (!g || !(g->box.x1 > g->box.x0)) return false;
        const EditableValue* sub = annot.get("Subtype");
        if (sub && sub->is_name("Popup")) return false;
        const auto r = numbers_of(annot.get("Rect"));
        if (!r || r->size() != 4) return false;
        const Rect a = normalised({(*r)[0], (*r)[1], (*r)[2], (*r)[3]});
        if (!(a.x1 > a.x0) || !(a.y1 > a.y0)) return false;
        const Rect& b = g->box;
        return a.x1 <= b.x0 || a.x0 >= b.x1 || a.y1 <= b.y0 || a.y0 >= b.y1;
    }

    // Whether page i's /Annots keeps the annotation.
    bool keeps_annotation(const EditableValue& annot, std::size_t i) {
        if (!options.keep_attachments) {
            const EditableValue* sub = annot.get("Subtype");
            if (sub && sub->is_name("FileAttachment")) {
                attachments_gone = true;
                return false;
            }
        }
        if (link_leads_off(annot)) {
            ++counts.destinations_lost;
            return false;
        }
        if (outside_box(annot, i)) {
            out_of_view = true;
            return false;
        }
        return true;
    }

    bool keeps_annotation(std::int64_t num, std::size_t i) {
        const ObjEntry* e = doc.find(num);
        if (!e || e->is_stream) return true;
        const TextSpan body = complete_body(doc, *e);
        const auto v = parse_editable(body.buf, body.from, body.to);
        return !v || keeps_annotation(*v, i);
    }

    std::string ref_text(std::int64_t n) const {
        return copies ? copies->reference(n) : std::string("null");
    }

    // The output number of the wrapper turning appearance ap by rotation, or
    // nothing when the appearance is not a usable form. With a clip (the
    // visible part of the annotation's rectangle rect, in the page's space)
    // the wrapper's box is the part of the appearance that lands there.
    std::optional<std::int64_t> wrapper(std::int64_t ap, std::int64_t rotation,
                                        const std::optional<Rect>& clip, const Rect& rect) {
        const ObjEntry* e = doc.find(ap);
        if (!e || !e->is_stream || e->in_objstm || ref_text(ap) == "null") return std::nullopt;
        const TextSpan d = stream_dict(doc, *e);
        if (d.empty()) return std::nullopt;
        const auto dict = parse_editable(d.buf, d.from, d.to);
        if (!dict || !dict->is_dict()) return std::nullopt;
        const auto bbox = numbers_of(dict->get("BBox"));
        if (!bbox || bbox->size() != 4) return std::nullopt;
        Matrix m;
        if (const auto mv = numbers_of(dict->get("Matrix")); mv && mv->size() == 6)
            m = {(*mv)[0], (*mv)[1], (*mv)[2], (*mv)[3], (*mv)[4], (*mv)[5]};
        Rect box = map_rect(m, normalised({(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]}));
        if (clip) {
            // The appearance's box is stretched onto rect: the visible part
            // of rect comes from this part of the box.
            const double sx = (box.x1 - box.x0) / (rect.x1 - rect.x0);
            const double sy = (box.y1 - box.y0) / (rect.y1 - rect.y0);
            if (!std::isfinite(sx) || !std::isfinite(sy)) return std::nullopt;
            box = Rect{box.x0 + (clip->x0 - rect.x0) * sx, box.y0 + (clip->y0 - rect.y0) * sy,
                       box.x0 + (clip->x1 - rect.x0) * sx, box.y0 + (clip->y1 - rect.y0) * sy};
        }
        const WrapperKey key{ap, rotation, {box.x0, box.y0, box.x1, box.y1}};
        if (const auto it = wrapper_num.find(key); it != wrapper_num.end()) return it->second;
        const Matrix r = rotation_matrix(rotation);
        const std::string draw = "/A0 Do\n";
        const std::int64_t num = make(
            "<< /Type /XObject /Subtype /Form /BBox [" + fmt_f(box.x0) + " " + fmt_f(box.y0) + " " +
            fmt_f(box.x1) + " " + fmt_f(box.y1) + "] /Matrix [" + fmt_f(r.a) + " " + fmt_f(r.b) +
            " " + fmt_f(r.c) + " " + fmt_f(r.d) + " 0 0] /Resources << /XObject << /A0 " +
            ref_text(ap) + " >> >> /Length " + fmt_ld(static_cast<std::int64_t>(draw.size())) +
            " >>\nstream\n" + draw + "endstream");
        wrapper_num.emplace(key, num);
        return num;
    }

    void wrap_appearances(EditableValue& annot, std::int64_t rotation,
                          const std::optional<Rect>& clip = std::nullopt, const Rect& rect = {}) {
        EditableValue* ap = annot.get("AP");
        if (!ap || !ap->is_dict()) return;
        const auto wrap = [&](EditableValue& v) {
            if (!v.is(ValueKind::Ref) || v.ref_is_new) return;
            if (const auto n = wrapper(v.ref, rotation, clip, rect)) v = make_new_ref(*n);
        };
        for (std::size_t i = 0; i < ap->keys.size(); ++i) {
            const std::string& key = ap->keys[i];
            if (key != "N" && key != "R" && key != "D") continue;
            EditableValue& v = ap->items[i];
            if (v.is_dict()) {
                for (EditableValue& state : v.items) wrap(state);
            } else {
                wrap(v);
            }
        }
    }

    // The part of the annotation's rectangle inside its page's placed box,
    // when only a part lies inside. A NoRotate or NoZoom annotation is drawn
    // at its own size from its corner, so its rectangle says nothing of
    // where it shows; a popup opens wherever the viewer puts it.
    std::optional<std::pair<Rect, Rect>> partly_visible(const EditableValue& annot,
                                                        const PageGeometry& g) const {
        if (!(g.box.x1 > g.box.x0)) return std::nullopt;
        const EditableValue* sub = annot.get("Subtype");
        if (sub && sub->is_name("Popup")) return std::nullopt;
        if (const EditableValue* f = annot.get("F");
            f && f->is_number() && f->number >= 0 && f->number < 4e9 &&
            (static_cast<std::uint32_t>(f->number) & (kFlagNoRotate | kFlagNoZoom)) != 0)
            return std::nullopt;
        const auto r = numbers_of(annot.get("Rect"));
        if (!r || r->size() != 4) return std::nullopt;
        const Rect a = normalised({(*r)[0], (*r)[1], (*r)[2], (*r)[3]});
        const Rect& b = g.box;
        if (!(a.x1 > a.x0) || !(a.y1 > a.y0)) return std::nullopt;
        if (a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1) return std::nullopt;
        const Rect v{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                     std::min(a.y1, b.y1)};
        if (!(v.x1 > v.x0) || !(v.y1 > v.y0)) return std::nullopt;
        return std::pair{v, a};
    }

    // The page an annotation dictionary lies on: the page whose /Annots
    // names it, else the page its /P names.
    std::optional<std::size_t> annotation_page(std::int64_t self, const EditableValue& v) const {
        if (const auto it = annot_of.find(self); self > 0 && it != annot_of.end())
            return it->second;
        const EditableValue* p = v.get("P");
        if (!p || !p->is(ValueKind::Ref) || !v.get("Rect") || !v.get("Subtype"))
            return std::nullopt;
        const auto it = page_of.find(p->ref);
        if (it == page_of.end()) return std::nullopt;
        return it->second;
    }

    void rewrite_annotation(EditableValue& annot, std::size_t page) {
        ++counts.annotations;
        if (const EditableValue* s = annot.get("Subtype"); s && s->is_name("Link")) ++counts.links;
        annot.set("P", make_new_ref(page_num(page)));
        const auto& g = geometry[page];
        if (!g) return;
        scale_font_size(annot, g->scale);
        const auto visible = partly_visible(annot, *g);
        const bool turns = map_annotation(annot, *g);
        if (visible) {
            // Cut to the page's box: the rectangle, and the appearance.
            clipped = true;
            annot.set("Rect", rect_value(map_rect(g->m, visible->first)));
            annot.erase("RD");
            wrap_appearances(annot, turns ? g->rotation : 0, visible->first, visible->second);
        } else if (turns) {
            wrap_appearances(annot, g->rotation);
        }
        if (turns) turn_free_text(annot, g->rotation);
    }

    // Destinations anywhere inside v are mapped; nesting is bounded by the
    // parser. True when v itself leads to a page the output does not have:
    // its container leaves it out (a name tree its name with it), so that
    // nothing points at a page not written.
    bool rewrite_inside(EditableValue& v, bool names_array = false) {
        if (v.is(ValueKind::Ref)) {
            if (v.ref_is_new) return false;
            if (targets.gone.contains(v.ref)) return true;
            if (!targets.dead_object(v.ref)) return false;
            ++counts.destinations_lost;
            return true;
        }
        if (v.is_array()) {
            if (is_explicit_destination(v)) {
                const auto it = page_of.find(v.items[0].ref);
                if (it == page_of.end() || !geometry[it->second]) {
                    ++counts.destinations_lost;
                    return true;
                }
                ++counts.destinations;
                map_destination(v, *geometry[it->second]);
                v.items[0] = make_new_ref(page_num(it->second));
                return false;
            }
            std::vector<EditableValue> kept;
            kept.reserve(v.items.size());
            for (std::size_t k = 0; k < v.items.size(); ++k) {
                if (rewrite_inside(v.items[k])) {
                    // [(name) dest ..]: the name goes with its destination.
                    if (names_array && k % 2 == 1 && !kept.empty()) kept.pop_back();
                    continue;
                }
                kept.push_back(std::move(v.items[k]));
            }
            v.items = std::move(kept);
            return false;
        }
        if (!v.is_dict()) return false;
        // An outline item's structure element stays when the tree keeps it.
        if (v.get("Title"))
            if (const EditableValue* se = v.get("SE");
                se && !(se->is(ValueKind::Ref) && tree && tree->kept(se->ref)))
                v.erase("SE");
        if (!options.keep_attachments) {
            for (const std::string_view key : {"AF", "EF", "RF"}) {
                if (!v.get(key)) continue;
                v.erase(key);
                attachments_gone = true;
            }
        }
        const bool go_to = v.get("D") && (!v.get("S") || v.get("S")->is_name("GoTo"));
        bool lost_target = false;
        for (std::size_t k = 0; k < v.items.size();) {
            const bool names = v.keys[k] == "Names" && v.items[k].is_array();
            // A destination by name, to a page not written.
            const bool named =
                ((v.keys[k] == "D" && go_to) || v.keys[k] == "Dest") &&
                (v.items[k].is(ValueKind::String) || v.items[k].is(ValueKind::Name)) &&
                targets.leads_off(v.items[k]);
            if (named) ++counts.destinations_lost;
            if (named || rewrite_inside(v.items[k], names)) {
                lost_target = lost_target || v.keys[k] == "D";
                v.erase(v.keys[k]);
                continue;
            }
            ++k;
        }
        return go_to && lost_target;
    }

    // The font size of /DA ("/Helv 12 Tf") scaled with the page; 0 (auto)
    // stays.
    static void scale_font_size(EditableValue& dict, double s) {
        EditableValue* da = dict.get("DA");
        if (!da || !da->is(ValueKind::String) || s == 1) return;
        if (auto text = scaled_font_size(da->text, s)) da->text = std::move(*text);
    }

    // A free text annotation's /Rotate is counter-clockwise relative to its
    // page, which now stands upright.
    static void turn_free_text(EditableValue& annot, std::int64_t rotation) {
        const EditableValue* sub = annot.get("Subtype");
        if (!sub || !sub->is_name("FreeText") || rotation == 0) return;
        const EditableValue* r = annot.get("Rotate");
        const double own = r && r->is_number() ? r->number : 0;
        double turned = std::fmod(own - static_cast<double>(rotation), 360.0);
        if (turned < 0) turned += 360;
        annot.set("Rotate", make_number(turned));
    }

    void count_object(const EditableValue& v) {
        if (!v.is_dict()) return;
        if (v.get("Title") && v.get("Parent")) ++counts.outline_items;
        const EditableValue* t = v.get("T");
        const EditableValue* sub = v.get("Subtype");
        if (t && t->is(ValueKind::String) && (!sub || sub->is_name("Widget"))) {
            ++counts.fields;
            const EditableValue* ft = v.get("FT");
            const EditableValue* val = v.get("V");
            if (ft && ft->is_name("Sig") && val && !val->is(ValueKind::Null))
                counts.signed_fields = true;
        }
    }

    // The whole rewrite of one value: self is its object number, or 0 for a
    // direct value; page is the page it lies on when it is an annotation.
    // With a placement, references to annotations copied for it name the copies.
    std::string rewritten(EditableValue v, std::int64_t self, std::optional<std::size_t> page,
                          std::optional<std::size_t> placed = std::nullopt) {
        if (v.is_dict()) {
            if (info_without_pdfx && self > 0 && self == catalog.info_num) {
                v.erase("GTS_PDFXVersion");
                v.erase("GTS_PDFXConformance");
            }
            // Loops cut first, then the links around what went.
            if (links) links->apply(self, v);
            targets.apply_outline_links(v, self);
            if (!page) page = annotation_page(self, v);
            if (page && live) rewrite_annotation(v, *page);
            // A field's or the form's own /DA: the size of the first page.
            if (!page && live) scale_font_size(v, doc_scale);
            count_object(v);
        }
        if (rewrite_inside(v)) v = make_null();
        std::string out;
        write_value(
            v,
            [&](std::int64_t n) {
                if (placed)
                    if (const auto it = copy_num.find({n, *placed}); it != copy_num.end())
                        return fmt_ld(it->second) + " 0 R";
                return ref_text(n);
            },
            out);
        return out;
    }

    // What page i's /Annots lists for the annotation object num: its copy,
    // or a copy mapped for page i's placement when its first page is placed
    // otherwise (reserved now, written by fill_copies). "null" for none.
    std::string annotation_ref(std::int64_t num, std::size_t i,
                               std::vector<std::pair<std::int64_t, std::size_t>>& pending) {
        std::string text = ref_text(num);
        const auto home = annot_of.find(num);
        if (text == "null" || home == annot_of.end() || placement[home->second] == placement[i])
            return text;
        const std::size_t placed = placement[i];
        if (const auto it = copy_num.find({num, placed}); it != copy_num.end())
            return fmt_ld(it->second) + " 0 R";
        const ObjEntry* e = doc.find(num);
        if (!e || e->is_stream) return text;
        const TextSpan body = complete_body(doc, *e);
        if (body.empty() || !spend(static_cast<std::size_t>(body.to - body.from))) return text;
        const std::int64_t copy = make(std::string());
        copy_num.emplace(std::make_pair(num, placed), copy);
        pending.emplace_back(num, made.size() - 1);
        return fmt_ld(copy) + " 0 R";
    }

    // Writes the copies annotation_ref reserved for page i. They count as the
    // annotations they copy, not as more.
    void fill_copies(const std::vector<std::pair<std::int64_t, std::size_t>>& pending,
                     std::size_t i) {
        const KeepReport counted = counts;
        for (const auto& [num, slot] : pending) {
            const TextSpan body = complete_body(doc, *doc.find(num));
            auto v = parse_editable(body.buf, body.from, body.to);
            made[slot] = v ? rewritten(std::move(*v), 0, i, placement[i]) : std::string("null");
        }
        counts = counted;
    }
};

bool KeepPlan::wanted(const ScaleOptions& options) {
    return options.keep_document || options.annotations != AnnotationMode::Flatten;
}

KeepPlan::KeepPlan(ObjCache& cache, std::vector<std::optional<PageGeometry>> geometry,
                   const ScaleOptions& options)
    : impl_(std::make_unique<Impl>(cache.doc(), options)) {
    const PdfDoc& doc = cache.doc();
    Impl& p = *impl_;
    p.live = options.annotations == AnnotationMode::Live;
    const std::size_t n = doc.pages.size();
    p.geometry = std::move(geometry);
    p.geometry.resize(n);
    p.annots.resize(n);
    p.page_parts.resize(n);
    p.placement.resize(n);
    for (const auto& g : p.geometry) {
        if (!g) continue;
        p.doc_scale = g->scale;
        break;
    }
    p.copy_budget = 4 * doc.data.size() + (std::size_t{1} << 20);
    std::map<std::optional<std::array<double, 8>>, std::size_t> first_placed;
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<std::array<double, 8>> key;
        if (const auto& g = p.geometry[i])
            key = std::array<double, 8>{
                g->m.a,  g->m.b, g->m.c, g->m.d, g->m.e, g->m.f, static_cast<double>(g->rotation),
                g->scale};
        p.placement[i] = first_placed.emplace(key, i).first->second;
    }
    for (std::size_t i = 0; i < n; ++i) p.page_of.emplace(doc.pages[i].obj_num, i);
    if (options.keep_document && !options.keep_attachments)
        for (const std::int64_t file : embedded_files(doc)) {
            p.targets.gone.insert(file);
            p.attachments_gone = true;
        }
    p.catalog = read_catalog_parts(doc, options);
    p.links.emplace(doc, p.catalog);
    // Named destinations first: the outline and the links name them.
    {
        std::optional<EditableValue> names, dests;
        for (const auto& [key, span] : p.catalog.entries) {
            if (key == "Names") names = parse_editable(span.buf, span.from, span.to);
            if (key == "Dests") dests = parse_editable(span.buf, span.from, span.to);
        }
        if (names && names->is(ValueKind::Ref)) names = p.targets.object_value(names->ref);
        const EditableValue* tree = names && names->is_dict() ? names->get("Dests") : nullptr;
        if (tree || dests)
            p.targets.find_dead_names(tree ? *tree : EditableValue{}, dests ? &*dests : nullptr);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const PageInfo& info = doc.pages[i];
        const ObjEntry* page = doc.find(info.obj_num);
        if (page && options.keep_document) {
            for (const std::string_view key : kPageKeys) {
                const ValueView v = cache.get(*page, key);
                if (!v) continue;
                if (key == "AF" && !options.keep_attachments) {
                    p.attachments_gone = true;
                    continue;
                }
                p.page_parts[i].emplace_back(key, v.span());
                // Pages that share the value (one page object listed many
                // times) give one root.
                if (p.page_entry_text.emplace(v.span().buf.data() + v.span().from, "").second)
                    p.hooks.roots.push_back(v.span());
            }
            // Thumbnails show the page at its old size.
            if (cache.get(*page, "Thumb")) p.thumbnails = true;
        }
        if (!page || !p.live) continue;
        p.annots[i] = find_page_annots(cache, *page);
        if (p.annots[i].empty()) continue;
        const TextSpan& a = p.annots[i];
        if (p.array_pages[a.buf.data() + a.from]++ > 0) continue;  // read for its first page
        p.array_home.emplace(a.buf.data() + a.from, i);
        // The array's own references; those inside a direct annotation name
        // its field, popup or page, not annotations of this page.
        // An annotation the page does not keep is never copied.
        if (const auto arr = parse_editable(a.buf, a.from, a.to))
            for (const EditableValue& item : arr->items) {
                if (!item.is(ValueKind::Ref)) continue;
                if (p.keeps_annotation(item.ref, i)) {
                    p.annot_of.emplace(item.ref, i);
                } else {
                    p.targets.gone.insert(item.ref);
                }
            }
        p.hooks.roots.push_back(a);
    }
    for (const auto& [key, span] : p.catalog.entries) {
        const auto v = parse_editable(span.buf, span.from, span.to);
        if (!v) continue;
        if (key == "Outlines" && v->is(ValueKind::Ref)) p.targets.prune_outline(v->ref);
        if (key == "AcroForm") {
            if (v->is_dict()) p.targets.prune_fields(*v, p.annot_of);
            if (const auto form =
                    v->is(ValueKind::Ref) ? p.targets.object_value(v->ref) : std::nullopt)
                p.targets.prune_fields(*form, p.annot_of);
        }
    }
    for (const TextSpan& r : p.catalog.roots) p.hooks.roots.push_back(r);
    if (!p.targets.outline_roots.empty())
        p.hooks.roots.push_back(TextSpan{as_bytes(p.targets.outline_roots), 0,
                                         ssize(as_bytes(p.targets.outline_roots))});
    p.hooks.draw_annotations = options.annotations == AnnotationMode::Flatten;
    if (options.keep_document) {
        StructTreeContext cx;
        cx.page_of = &p.page_of;
        // An annotation the tree names is kept while annotations are: one no
        // page lists is copied for the tree as the input has it.
        cx.annotation_kept = [&p](std::int64_t num) {
            return p.live && !p.targets.gone.contains(num);
        };
        cx.page_num = [&p](std::size_t i) { return p.page_num(i); };
        cx.ref_text = [&p](std::int64_t ref) { return p.ref_text(ref); };
        cx.make = [&p](std::string body) { return p.make(std::move(body)); };
        cx.map_box = [&p](std::size_t i, EditableValue& box) {
            const auto& g = p.geometry[i];
            const auto v = numbers_of(&box);
            if (!g || !v || v->size() != 4) return;
            const Rect r = map_rect(g->m, normalised({(*v)[0], (*v)[1], (*v)[2], (*v)[3]}));
            box = rect_value(r);
        };
        p.tree.emplace(cache, std::move(cx));
        if (p.tree->absent()) p.tree.reset();
    }
    p.hooks.redirect = [&p](std::int64_t num) -> std::int64_t {
        if (const auto it = p.page_of.find(num); it != p.page_of.end())
            return p.page_num(it->second);
        if (num == p.catalog.catalog_num) return 1;
        if (p.tree)
            if (const auto to = p.tree->redirect(num)) return *to;
        if (p.targets.gone.contains(num)) return 0;
        if (left_out(p.doc, num, p.scratch, p.options.keep_attachments)) return 0;
        // A destination or an action leading to a page not written.
        return p.targets.dead_object(num) ? 0 : -1;
    };
    p.rewrite = [&p](std::int64_t old_num, const TextSpan& body, std::string& out) {
        auto v = parse_editable(body.buf, body.from, body.to);
        if (!v) return false;
        if (p.tree && p.tree->owns(old_num)) {
            p.tree->rewrite(old_num, *v);
            write_value(
                *v, [&p](std::int64_t ref) { return p.ref_text(ref); }, out);
            return true;
        }
        out += p.rewritten(std::move(*v), old_num, std::nullopt);
        return true;
    };
}

KeepPlan::~KeepPlan() = default;

void KeepPlan::keep_claims(const DocStandards& claims) {
    Impl& p = *impl_;
    const bool pdfa = claims.pdfa_part > 0;
    if (!pdfa && !claims.pdfx) return;
    auto& dropped = p.catalog.dropped;
    if (!p.options.keep_metadata) {
        // The claims lie in the metadata left out: the output claims nothing.
        if (pdfa) dropped.emplace_back("PDF/A claim", "its metadata is left out on request");
        if (claims.pdfx) dropped.emplace_back("PDF/X claim", "its metadata is left out on request");
        return;
    }
    std::optional<std::string> xmp;  // the metadata written anew
    if (p.doc.security && !p.options.decrypt_output) {
        // Both standards forbid encryption.
        const char* why = "the output stays encrypted, which the standard forbids";
        if (pdfa) dropped.emplace_back("PDF/A claim", why);
        if (claims.pdfx) dropped.emplace_back("PDF/X claim", why);
        p.info_without_pdfx = claims.pdfx;
        std::vector<std::string_view> prefixes;
        if (pdfa) prefixes.push_back("pdfaid");
        if (claims.pdfx) prefixes.push_back("pdfxid");
        if (!claims.xmp.empty()) xmp = xmp_without(claims.xmp, prefixes);
    } else if (pdfa && (claims.pdfa_conformance == 'A' || claims.pdfa_conformance == 'a') &&
               std::any_of(dropped.begin(), dropped.end(),
                           [](const auto& d) { return d.first == "structure tree"; })) {
        // Level A needs the structure tree; without it the file is level B.
        dropped.emplace_back("PDF/A level A claim",
                             "the structure tree is left out; the output claims level B");
        xmp = xmp_with_value(claims.xmp, "pdfaid:conformance", "B");
    }
    if (!xmp) return;
    // The catalog names a new metadata stream; the old one is not copied.
    auto& entries = p.catalog.entries;
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [](const auto& e) { return e.first == "Metadata"; });
    if (it == entries.end()) return;
    const TextSpan old = it->second;
    entries.erase(it);
    auto& roots = p.catalog.roots;
    roots.erase(std::remove_if(roots.begin(), roots.end(),
                               [&](const TextSpan& r) {
                                   return r.buf.data() == old.buf.data() && r.from == old.from &&
                                          r.to == old.to;
                               }),
                roots.end());
    auto& hooks_roots = p.hooks.roots;
    hooks_roots.erase(std::remove_if(hooks_roots.begin(), hooks_roots.end(),
                                     [&](const TextSpan& r) {
                                         return r.buf.data() == old.buf.data() &&
                                                r.from == old.from && r.to == old.to;
                                     }),
                      hooks_roots.end());
    p.claimless_xmp = std::move(xmp);
}

const CopyHooks& KeepPlan::hooks() const {
    return impl_->hooks;
}

void KeepPlan::attach(const ResourcePlan& copies) {
    impl_->copies = &copies;
    impl_->first_made =
        first_copy_number(impl_->doc.pages.size(), impl_->options.sheets) + copies.count();
}

const BodyRewriter& KeepPlan::rewriter() const {
    return impl_->rewrite;
}

std::string KeepPlan::catalog_entries() {
    Impl& p = *impl_;
    std::string out;
    for (const auto& [key, span] : p.catalog.entries) {
        auto v = parse_editable(span.buf, span.from, span.to);
        if (!v) continue;
        std::string text;
        if (key == "StructTreeRoot" && p.tree && v->is_dict()) {
            p.tree->rewrite(0, *v);  // a root written inside the catalog
            write_value(
                *v, [&p](std::int64_t ref) { return p.ref_text(ref); }, text);
        } else {
            // An /OpenAction to a page not written goes, rather than stay null.
            text = p.rewritten(std::move(*v), 0, std::nullopt);
        }
        if (text == "null") continue;
        write_key(key, out);
        out += text;
    }
    if (p.claimless_xmp) {
        const std::string& xmp = *p.claimless_xmp;
        out += " /Metadata " +
               fmt_ld(p.make("<< /Type /Metadata /Subtype /XML /Length " +
                             fmt_ld(static_cast<std::int64_t>(xmp.size())) + " >>\nstream\n" + xmp +
                             "\nendstream")) +
               " 0 R";
    }
    return out;
}

std::string KeepPlan::trailer_entries() {
    Impl& p = *impl_;
    if (p.catalog.info_num <= 0) return {};
    const std::string ref = p.ref_text(p.catalog.info_num);
    return ref == "null" ? std::string() : " /Info " + ref;
}

std::string KeepPlan::page_struct_entries(std::size_t i) const {
    return impl_->tree ? impl_->tree->page_entries(i) : std::string();
}

std::string KeepPlan::form_struct_entries(std::size_t i) const {
    return impl_->tree ? impl_->tree->form_entries(i) : std::string();
}

void KeepPlan::set_form(std::size_t i, std::int64_t num) {
    if (impl_->tree) impl_->tree->set_form(i, num);
}

std::string KeepPlan::page_annots(std::size_t i) {
    Impl& p = *impl_;
    if (!p.live || i >= p.annots.size() || p.annots[i].empty()) return {};
    const TextSpan& a = p.annots[i];
    const std::uint8_t* key = a.buf.data() + a.from;
    const bool shared = p.array_pages[key] > 1;
    // Pages placed alike share one written array; pages placed otherwise
    // than the array's first page get their own, while the budget lasts.
    const std::size_t home = p.placement[p.array_home[key]];
    const auto shared_ref = [&](std::size_t placed) -> std::optional<std::string> {
        const auto it = p.array_num.find({key, placed});
        if (it == p.array_num.end()) return std::nullopt;
        return it->second > 0 ? " /Annots " + fmt_ld(it->second) + " 0 R" : std::string();
    };
    std::size_t placed = p.placement[i];
    if (shared) {
        if (auto text = shared_ref(placed)) return *text;
        if (placed != home && !p.spend(static_cast<std::size_t>(a.to - a.from))) {
            placed = home;
            if (auto text = shared_ref(home)) return *text;
        }
    }
    const auto arr = parse_editable(a.buf, a.from, a.to);
    if (!arr || !arr->is_array()) {
        if (shared) p.array_num.emplace(std::make_pair(key, placed), 0);
        return {};
    }
    // A second written array counts nothing the first did not.
    const KeepReport counted = p.counts;
    std::vector<std::pair<std::int64_t, std::size_t>> pending;
    std::vector<std::pair<std::size_t, const EditableValue*>>
        direct;  // filled once copies are reserved
    std::vector<std::string> texts;
    for (const EditableValue& item : arr->items) {
        if (item.is(ValueKind::Ref)) {
            std::string text = p.annotation_ref(item.ref, i, pending);
            if (text == "null") continue;
            texts.push_back(std::move(text));
        } else if (item.is_dict()) {
            if (!p.keeps_annotation(item, i)) continue;
            direct.emplace_back(texts.size(), &item);
            texts.emplace_back();
        }
    }
    for (const auto& [k, item] : direct) texts[k] = p.rewritten(*item, 0, i, placed);
    p.fill_copies(pending, i);
    if (shared && placed != home) p.counts = counted;
    std::string items;
    for (const std::string& text : texts) {
        if (!items.empty()) items += ' ';
        items += text;
    }
    if (!shared) return items.empty() ? std::string() : " /Annots [" + items + "]";
    const std::int64_t num = items.empty() ? 0 : p.make("[" + items + "]");
    p.array_num.emplace(std::make_pair(key, placed), num);
    return num > 0 ? " /Annots " + fmt_ld(num) + " 0 R" : std::string();
}

std::string KeepPlan::sheet_annots(const std::vector<std::size_t>& pages) {
    Impl& p = *impl_;
    if (pages.size() == 1) return page_annots(pages.front());
    // Each page's array, or the items of the array written for pages that
    // share one, joined.
    std::string items;
    for (const std::size_t i : pages) {
        const std::string own = page_annots(i);
        std::string_view text = own;
        constexpr std::string_view kKey = " /Annots ";
        if (text.substr(0, kKey.size()) != kKey) continue;
        text.remove_prefix(kKey.size());
        std::string_view inside;
        if (!text.empty() && text.front() == '[') {
            inside = text.substr(1, text.size() - 2);
        } else {
            std::int64_t num = 0;
            for (const char c : text.substr(0, text.find(' '))) num = num * 10 + (c - '0');
            const std::int64_t k = num - p.first_made;
            if (k < 0 || k >= static_cast<std::int64_t>(p.made.size())) continue;
            const std::string& body = p.made[static_cast<std::size_t>(k)];
            if (body.size() < 2) continue;
            inside = std::string_view(body).substr(1, body.size() - 2);
        }
        if (inside.empty()) continue;
        if (!items.empty()) items += ' ';
        items += inside;
    }
    return items.empty() ? std::string() : " /Annots [" + items + "]";
}

std::string KeepPlan::page_entries(std::size_t i) {
    Impl& p = *impl_;
    if (i >= p.page_parts.size()) return {};
    std::string out;
    for (const auto& [key, span] : p.page_parts[i]) {
        // Pages that share a value (one page object listed many times, say)
        // share its text; a long one is written once, as an object of its
        // own, so the output stays proportional to the input.
        const std::uint8_t* at = span.buf.data() + span.from;
        auto it = p.page_entry_text.find(at);
        if (it == p.page_entry_text.end() || it->second.empty()) {
            auto v = parse_editable(span.buf, span.from, span.to);
            std::string text = v ? p.rewritten(std::move(*v), 0, std::nullopt) : "null";
            if (text.size() > kMaxInlineEntry) text = fmt_ld(p.make(std::move(text))) + " 0 R";
            it = p.page_entry_text.insert_or_assign(at, std::move(text)).first;
        }
        if (it->second == "null") continue;
        write_key(key, out);
        out += it->second;
    }
    return out;
}

void KeepPlan::append_made_objects(ObjectSink& sink) {
    Impl& p = *impl_;
    for (std::size_t k = 0; k < p.made.size(); ++k) {
        const std::int64_t num = p.first_made + static_cast<std::int64_t>(k);
        if (num < 0) continue;
        sink.begin(num);
        sink.out().append(p.made[k] + "\nendobj\n");
    }
}

void KeepPlan::finish_report() {
    Impl& p = *impl_;
    KeepReport* r = p.options.report;
    if (!r) return;
    // The repairs told so far (the loader's, the writer's) stay.
    std::vector<std::string> repaired = std::move(r->repaired);
    *r = p.counts;
    r->repaired = std::move(repaired);
    for (const std::string& what : p.links->repairs()) r->repaired.push_back(what);
    if (p.tree)
        for (const std::string& what : p.tree->repairs()) r->repaired.push_back(what);
    r->dropped = p.catalog.dropped;
    if (p.options.annotations == AnnotationMode::Flatten)
        r->dropped.emplace_back("annotations", "drawn into the page's picture");
    if (p.options.annotations == AnnotationMode::Drop)
        r->dropped.emplace_back("annotations", "left out on request");
    if (p.budget_ran_out)
        r->dropped.emplace_back("annotation placement",
                                "pages sharing annotations but placed otherwise than the first "
                                "page that lists them take that page's annotation geometry past "
                                "the copy limit (four times the input)");
    if (p.thumbnails)
        r->dropped.emplace_back("thumbnails", "they show the pages at their old size");
    if (p.out_of_view)
        r->dropped.emplace_back("annotations outside the page's box",
                                "a reader draws nothing outside the crop box");
    if (p.clipped)
        r->dropped.emplace_back("the parts of annotations outside the page's box",
                                "cut to the box, as a reader draws nothing outside the crop box");
    if (p.attachments_gone && std::none_of(r->dropped.begin(), r->dropped.end(),
                                           [](const auto& d) { return d.first == "attachments"; }))
        r->dropped.emplace_back("attachments", "left out on request");
    if (p.counts.signed_fields)
        r->dropped.emplace_back("signatures",
                                "the fields are kept; a signature cannot stay valid once the "
                                "document is rewritten");
}

}  // namespace vellix
