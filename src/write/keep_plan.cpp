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
#include "lex/string_bytes.h"
#include "load/classify.h"
#include "load/object_text.h"
#include "load/page_rotation.h"
#include "write/annotations.h"
#include "write/keep_catalog.h"
#include "write/keep_geometry.h"
#include "write/keep_value.h"
#include "write/placement_matrix.h"

namespace vellix {
namespace {

// References followed from a destination to the page it names; a loop ends here.
constexpr int kMaxTargetHops = 8;
// The longest object text read as a destination or an action.
constexpr std::int64_t kMaxTargetText = 4096;

// The page entries a reader acts on: opening and closing actions, the tab
// order, the transition and the display time, the producer's private data,
// the associated files.
constexpr std::string_view kPageKeys[] = {"AA", "Tabs", "Trans", "Dur", "PieceInfo", "AF"};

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
    // Per page: its own entries a reader acts on (/AA, /Tabs, ..), key with
    // its slash and value.
    std::vector<std::vector<std::pair<std::string, TextSpan>>> page_parts;
    bool thumbnails = false;        // a page had /Thumb, left out
    bool attachments_gone = false;  // an /AF, /EF or file attachment left out
    bool out_of_view = false;       // an annotation outside its page's box left out
    double doc_scale = 1;           // the first placed page's, for what lies on no page
    // Objects that are destinations or actions leading to a page not written.
    // Where a destination, a destination dictionary or a GoTo action (or a
    // reference to one, or a name of one) leads: to a page written, to a
    // page of the input that is not written, or to no page at all.
    enum class Target : std::uint8_t { Written, PageLeftOut, NoPage };
    std::unordered_map<std::int64_t, Target> dead;
    // Outline items and form fields that lie only on pages not written:
    // never copied, and references to them left out of what holds them.
    std::unordered_set<std::int64_t> gone;
    // The outline's links mended around the items that went, by object.
    struct OutlineLinks {
        std::optional<std::int64_t> first, last, prev, next;  // nothing: no entry
        std::optional<double> count;                          // nothing: as it was
    };
    std::unordered_map<std::int64_t, OutlineLinks> outline_links;
    // References to the items the mended links name, as a root of the copy:
    // some are reached through items that went.
    std::string outline_roots;

    // The value of a non-stream object, or nothing.
    std::optional<Value> object_value(std::int64_t num) const {
        const ObjEntry* e = doc.find(num);
        if (!e || e->is_stream) return std::nullopt;
        const TextSpan body = complete_body(doc, *e);
        if (body.empty()) return std::nullopt;
        return parse_value(body.buf, body.from, body.to);
    }

    static std::optional<std::int64_t> ref_of(const Value* v) {
        if (!v || !v->is(Value::Kind::Ref)) return std::nullopt;
        return v->ref;
    }

    // Named destinations that lead to a page not written: "(bytes" for a
    // string of the name tree, "/name" for a key of the /Dests dictionary.
    std::unordered_map<std::string, Target> dead_names;
    static std::optional<std::string> name_key(const Value& v) {
        if (v.is(Value::Kind::String)) {
            std::vector<std::uint8_t> bytes;
            if (!decode_string(as_bytes(v.text), bytes)) return std::nullopt;
            return "(" + std::string(bytes.begin(), bytes.end());
        }
        if (v.is(Value::Kind::Name)) return "/" + decode_name(v.text);
        return std::nullopt;
    }
    void find_dead_names(const Value& names_dests, const Value* dests);

    void prune_outline(std::int64_t root);
    void prune_fields(const Value& acroform);
    void apply_outline_links(Value& item, std::int64_t self) const;

    Impl(const PdfDoc& d, const ScaleOptions& o) : doc(d), options(o) {}

    Target target_of(const Value& v, int depth = 0) {
        if (depth > kMaxTargetHops) return Target::Written;
        if (v.is(Value::Kind::Ref))
            return v.ref_is_new ? Target::Written : target_of_object(v.ref, depth);
        if (!dead_names.empty() && (v.is(Value::Kind::String) || v.is(Value::Kind::Name))) {
            const auto key = name_key(v);
            const auto it = key ? dead_names.find(*key) : dead_names.end();
            return it == dead_names.end() ? Target::Written : it->second;
        }
        if (is_explicit_destination(v)) {
            const std::int64_t page = v.items[0].ref;
            if (const auto it = page_of.find(page); it != page_of.end() && geometry[it->second])
                return Target::Written;
            const ObjEntry* e = doc.find(page);
            return e && obj_type(doc, *e) == ObjType::Page ? Target::PageLeftOut : Target::NoPage;
        }
        if (!v.is(Value::Kind::Dict)) return Target::Written;
        const Value* d = v.get("/D");
        const Value* s = v.get("/S");
        return d && (!s || s->is_name("/GoTo")) ? target_of(*d, depth + 1) : Target::Written;
    }

    // Whether v leads to no page the output has.
    bool leads_off(const Value& v) { return target_of(v) != Target::Written; }

    Target target_of_object(std::int64_t num, int depth = 0) {
        if (const auto it = dead.find(num); it != dead.end()) return it->second;
        dead.emplace(num, Target::Written);  // a loop of references leads nowhere dead
        const ObjEntry* e = doc.find(num);
        if (!e || e->is_stream) return Target::Written;
        const TextSpan body = complete_body(doc, *e);
        // Destinations and actions are small; anything large is neither.
        if (body.empty() || body.to - body.from > kMaxTargetText) return Target::Written;
        const auto v = parse_value(body.buf, body.from, body.to);
        const Target t = v ? target_of(*v, depth + 1) : Target::Written;
        dead[num] = t;
        return t;
    }

    bool dead_object(std::int64_t num) { return target_of_object(num) != Target::Written; }

    // In a selection of pages, an outline item or a link goes when its
    // destination or action leads to a page left out. One whose destination
    // names no page of the document (nothing, or a page outside its page
    // tree) stays, without it, as readers showed it in the input.
    bool leads_to_page_left_out(const Value& holder) {
        if (!options.page_selection) return false;
        const Value* d = holder.get("/Dest");
        const Value* a = holder.get("/A");
        return (d && target_of(*d) == Target::PageLeftOut) ||
               (a && target_of(*a) == Target::PageLeftOut);
    }

    bool link_leads_off(const Value& annot) {
        const Value* sub = annot.get("/Subtype");
        return sub && sub->is_name("/Link") && leads_to_page_left_out(annot);
    }

    // Whether the annotation lies wholly outside the placed box of its page:
    // a reader draws nothing there. Popups open beside their parent wherever
    // the viewer puts them, and an annotation of no area shows nothing.
    bool outside_box(const Value& annot, std::size_t page) const {
        const auto& g = geometry[page];
        if (!g || !(g->box.x1 > g->box.x0)) return false;
        const Value* sub = annot.get("/Subtype");
        if (sub && sub->is_name("/Popup")) return false;
        const auto r = numbers_of(annot.get("/Rect"));
        if (!r || r->size() != 4) return false;
        const Rect a = normalised({(*r)[0], (*r)[1], (*r)[2], (*r)[3]});
        if (!(a.x1 > a.x0) || !(a.y1 > a.y0)) return false;
        const Rect& b = g->box;
        return a.x1 <= b.x0 || a.x0 >= b.x1 || a.y1 <= b.y0 || a.y0 >= b.y1;
    }

    // Whether page i's /Annots keeps the annotation.
    bool keeps_annotation(const Value& annot, std::size_t i) {
        if (!options.keep_attachments) {
            const Value* sub = annot.get("/Subtype");
            if (sub && sub->is_name("/FileAttachment")) {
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
        const auto v = parse_value(body.buf, body.from, body.to);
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
        const auto dict = parse_value(d.buf, d.from, d.to);
        if (!dict || !dict->is(Value::Kind::Dict)) return std::nullopt;
        const auto bbox = numbers_of(dict->get("/BBox"));
        if (!bbox || bbox->size() != 4) return std::nullopt;
        Matrix m;
        if (const auto mv = numbers_of(dict->get("/Matrix")); mv && mv->size() == 6)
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

    void wrap_appearances(Value& annot, std::int64_t rotation,
                          const std::optional<Rect>& clip = std::nullopt, const Rect& rect = {}) {
        Value* ap = annot.get("/AP");
        if (!ap || !ap->is(Value::Kind::Dict)) return;
        const auto wrap = [&](Value& v) {
            if (!v.is(Value::Kind::Ref) || v.ref_is_new) return;
            if (const auto n = wrapper(v.ref, rotation, clip, rect)) v = make_new_ref(*n);
        };
        for (std::size_t i = 0; i < ap->keys.size(); ++i) {
            const std::string& key = ap->keys[i];
            if (key != "/N" && key != "/R" && key != "/D") continue;
            Value& v = ap->items[i];
            if (v.is(Value::Kind::Dict)) {
                for (Value& state : v.items) wrap(state);
            } else {
                wrap(v);
            }
        }
    }

    // The part of the annotation's rectangle inside its page's placed box,
    // when only a part lies inside. A NoRotate or NoZoom annotation is drawn
    // at its own size from its corner, so its rectangle says nothing of
    // where it shows; a popup opens wherever the viewer puts it.
    std::optional<std::pair<Rect, Rect>> partly_visible(const Value& annot,
                                                        const PageGeometry& g) const {
        if (!(g.box.x1 > g.box.x0)) return std::nullopt;
        const Value* sub = annot.get("/Subtype");
        if (sub && sub->is_name("/Popup")) return std::nullopt;
        if (const Value* f = annot.get("/F");
            f && f->is(Value::Kind::Number) && f->number >= 0 && f->number < 4e9 &&
            (static_cast<std::uint32_t>(f->number) & (kFlagNoRotate | kFlagNoZoom)) != 0)
            return std::nullopt;
        const auto r = numbers_of(annot.get("/Rect"));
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
    std::optional<std::size_t> annotation_page(std::int64_t self, const Value& v) const {
        if (const auto it = annot_of.find(self); self > 0 && it != annot_of.end())
            return it->second;
        const Value* p = v.get("/P");
        if (!p || !p->is(Value::Kind::Ref) || !v.get("/Rect") || !v.get("/Subtype"))
            return std::nullopt;
        const auto it = page_of.find(p->ref);
        if (it == page_of.end()) return std::nullopt;
        return it->second;
    }

    void rewrite_annotation(Value& annot, std::size_t page) {
        ++counts.annotations;
        if (const Value* s = annot.get("/Subtype"); s && s->is_name("/Link")) ++counts.links;
        annot.set("/P", make_new_ref(page_num(page)));
        const auto& g = geometry[page];
        if (!g) return;
        scale_font_size(annot, g->scale);
        const auto visible = partly_visible(annot, *g);
        const bool turns = map_annotation(annot, *g);
        if (visible) {
            // Cut to the page's box: the rectangle, and the appearance.
            clipped = true;
            const Rect r = map_rect(g->m, visible->first);
            Value v;
            v.kind = Value::Kind::Array;
            v.items = {make_number(r.x0), make_number(r.y0), make_number(r.x1), make_number(r.y1)};
            annot.set("/Rect", std::move(v));
            annot.erase("/RD");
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
    bool rewrite_inside(Value& v, bool names_array = false) {
        if (v.is(Value::Kind::Ref)) {
            if (v.ref_is_new) return false;
            if (gone.contains(v.ref)) return true;
            if (!dead_object(v.ref)) return false;
            ++counts.destinations_lost;
            return true;
        }
        if (v.is(Value::Kind::Array)) {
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
            std::vector<Value> kept;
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
        if (!v.is(Value::Kind::Dict)) return false;
        // An outline item's structure element is not carried over.
        if (v.get("/Title")) v.erase("/SE");
        if (!options.keep_attachments) {
            for (const std::string_view key : {"/AF", "/EF", "/RF"}) {
                if (!v.get(key)) continue;
                v.erase(key);
                attachments_gone = true;
            }
        }
        const bool go_to = v.get("/D") && (!v.get("/S") || v.get("/S")->is_name("/GoTo"));
        bool lost_target = false;
        for (std::size_t k = 0; k < v.items.size();) {
            const bool names = v.keys[k] == "/Names" && v.items[k].is(Value::Kind::Array);
            // A destination by name, to a page not written.
            const bool named =
                ((v.keys[k] == "/D" && go_to) || v.keys[k] == "/Dest") &&
                (v.items[k].is(Value::Kind::String) || v.items[k].is(Value::Kind::Name)) &&
                leads_off(v.items[k]);
            if (named) ++counts.destinations_lost;
            if (named || rewrite_inside(v.items[k], names)) {
                lost_target = lost_target || v.keys[k] == "/D";
                v.erase(v.keys[k]);
                continue;
            }
            ++k;
        }
        return go_to && lost_target;
    }

    // The font size of /DA ("/Helv 12 Tf") scaled with the page; 0 (auto)
    // stays.
    static void scale_font_size(Value& dict, double s) {
        Value* da = dict.get("/DA");
        if (!da || !da->is(Value::Kind::String) || s == 1) return;
        if (auto text = scaled_font_size(da->text, s)) da->text = std::move(*text);
    }

    // A free text annotation's /Rotate is counter-clockwise relative to its
    // page, which now stands upright.
    static void turn_free_text(Value& annot, std::int64_t rotation) {
        const Value* sub = annot.get("/Subtype");
        if (!sub || !sub->is_name("/FreeText") || rotation == 0) return;
        const Value* r = annot.get("/Rotate");
        const double own = r && r->is(Value::Kind::Number) ? r->number : 0;
        double turned = std::fmod(own - static_cast<double>(rotation), 360.0);
        if (turned < 0) turned += 360;
        annot.set("/Rotate", make_number(turned));
    }

    void count_object(const Value& v) {
        if (!v.is(Value::Kind::Dict)) return;
        if (v.get("/Title") && v.get("/Parent")) ++counts.outline_items;
        const Value* t = v.get("/T");
        const Value* sub = v.get("/Subtype");
        if (t && t->is(Value::Kind::String) && (!sub || sub->is_name("/Widget"))) {
            ++counts.fields;
            const Value* ft = v.get("/FT");
            const Value* val = v.get("/V");
            if (ft && ft->is_name("/Sig") && val && !val->is(Value::Kind::Null))
                counts.signed_fields = true;
        }
    }

    // The whole rewrite of one value: self is its object number, or 0 for a
    // direct value; page is the page it lies on when it is an annotation.
    // With a placement, references to annotations copied for it name the copies.
    std::string rewritten(Value v, std::int64_t self, std::optional<std::size_t> page,
                          std::optional<std::size_t> placed = std::nullopt) {
        if (v.is(Value::Kind::Dict)) {
            apply_outline_links(v, self);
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
            auto v = parse_value(body.buf, body.from, body.to);
            made[slot] = v ? rewritten(std::move(*v), 0, i, placement[i]) : std::string("null");
        }
        counts = counted;
    }
};

// The outline without the items whose destination leads to a page not
// written and that hold no item kept: the items around them linked anew,
// the counts of open items recounted. An item that holds kept items stays,
// without its destination. Each item is read once; a loop ends at the repeat.
void KeepPlan::Impl::prune_outline(std::int64_t root) {
    struct Node {
        std::int64_t num;
        std::vector<std::int64_t> kids;
        std::optional<double> count;  // as written
        bool lost_target = false;
    };
    std::vector<Node> nodes;  // in the order met, parents before their items
    std::unordered_map<std::int64_t, std::size_t> index;
    std::vector<std::int64_t> stack{root};
    while (!stack.empty()) {
        const std::int64_t num = stack.back();
        stack.pop_back();
        if (index.contains(num)) continue;
        auto v = object_value(num);
        if (!v || !v->is(Value::Kind::Dict)) continue;
        index.emplace(num, nodes.size());
        Node node{num, {}, std::nullopt, false};
        if (const Value* c = v->get("/Count"); c && c->is(Value::Kind::Number))
            node.count = c->number;
        if (num != root) {
            node.lost_target = leads_to_page_left_out(*v);
        }
        std::unordered_set<std::int64_t> seen;
        for (auto kid = ref_of(v->get("/First")); kid && !seen.contains(*kid);) {
            seen.insert(*kid);
            node.kids.push_back(*kid);
            const auto next = object_value(*kid);
            kid = next ? ref_of(next->get("/Next")) : std::nullopt;
        }
        for (auto it = node.kids.rbegin(); it != node.kids.rend(); ++it) stack.push_back(*it);
        nodes.push_back(std::move(node));
    }
    // Items after their parents: the last met is settled first.
    std::unordered_map<std::int64_t, double> shown;  // items a node shows when open
    bool any_gone = false;
    for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
        std::vector<std::int64_t> kept;
        double visible = 0;
        for (const std::int64_t kid : n->kids) {
            if (gone.contains(kid) || !index.contains(kid)) continue;
            kept.push_back(kid);
            const Node& k = nodes[index[kid]];
            visible += 1 + (k.count && *k.count > 0 ? shown[kid] : 0);
        }
        shown[n->num] = visible;
        if (n->num != root && n->lost_target && kept.empty()) {
            gone.insert(n->num);
            any_gone = true;
            continue;
        }
        OutlineLinks& links = outline_links[n->num];
        if (!kept.empty()) {
            links.first = kept.front();
            links.last = kept.back();
        }
        for (std::size_t k = 0; k < kept.size(); ++k) {
            OutlineLinks& kid = outline_links[kept[k]];
            if (k > 0) kid.prev = kept[k - 1];
            if (k + 1 < kept.size()) kid.next = kept[k + 1];
        }
        if (n->count) links.count = *n->count > 0 || n->num == root ? visible : -visible;
    }
    if (!any_gone) {
        outline_links.clear();  // nothing to mend: the items as written
        return;
    }
    for (const Node& n : nodes) {
        if (n.num == root || gone.contains(n.num)) continue;
        outline_roots += fmt_ld(n.num);
        outline_roots += " 0 R ";
    }
}

void KeepPlan::Impl::apply_outline_links(Value& item, std::int64_t self) const {
    const auto it = outline_links.find(self);
    if (self <= 0 || it == outline_links.end()) return;
    const OutlineLinks& links = it->second;
    const auto put = [&item](std::string_view key, const std::optional<std::int64_t>& num) {
        if (!num) {
            item.erase(key);
            return;
        }
        Value v;
        v.kind = Value::Kind::Ref;
        v.ref = *num;
        item.set(key, std::move(v));
    };
    put("/First", links.first);
    put("/Last", links.last);
    put("/Prev", links.prev);
    put("/Next", links.next);
    if (links.count && item.get("/Count")) {
        if (*links.count == 0) {
            item.erase("/Count");
        } else {
            item.set("/Count", make_number(*links.count));
        }
    }
}

// Fields whose widgets all lie on pages not written go, with their widgets:
// a widget lies on a page written when that page's /Annots lists it or its
// /P names it; one that names no page, in a selection of pages, lay on
// another. A field that holds a kept field stays.
void KeepPlan::Impl::prune_fields(const Value& acroform) {
    const Value* fields = acroform.get("/Fields");
    if (!fields || !fields->is(Value::Kind::Array)) return;
    std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> nodes;
    std::unordered_map<std::int64_t, bool> on_page;  // the node itself is a widget shown
    std::unordered_set<std::int64_t> met;
    std::vector<std::int64_t> stack;
    for (auto it = fields->items.rbegin(); it != fields->items.rend(); ++it)
        if (it->is(Value::Kind::Ref)) stack.push_back(it->ref);
    while (!stack.empty()) {
        const std::int64_t num = stack.back();
        stack.pop_back();
        if (!met.insert(num).second) continue;
        const auto v = object_value(num);
        if (!v || !v->is(Value::Kind::Dict)) {
            on_page[num] = true;  // nothing known: kept
            continue;
        }
        const Value* sub = v->get("/Subtype");
        const Value* kids = v->get("/Kids");
        const bool widget = (sub && sub->is_name("/Widget")) || !kids;
        // A field of kids shows where they do; one with none stays as it was.
        bool shown = !widget && (!kids->is(Value::Kind::Array) || kids->items.empty());
        if (widget) {
            const auto p = ref_of(v->get("/P"));
            shown = annot_of.contains(num) || (p && page_of.contains(*p)) ||
                    (!p && !options.page_selection);
            // A field without widgets or kids of its own stays as it was.
            if (!sub && !kids && !v->get("/Rect")) shown = true;
        }
        on_page[num] = shown;
        std::vector<std::int64_t> kid_nums;
        if (kids && kids->is(Value::Kind::Array))
            for (const Value& k : kids->items)
                if (k.is(Value::Kind::Ref)) kid_nums.push_back(k.ref);
        for (auto it = kid_nums.rbegin(); it != kid_nums.rend(); ++it) stack.push_back(*it);
        nodes.emplace_back(num, std::move(kid_nums));
    }
    std::unordered_map<std::int64_t, bool> kept;
    for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
        bool keep = on_page[n->first];
        for (const std::int64_t kid : n->second) {
            const auto it = kept.find(kid);
            keep = keep || it == kept.end() || it->second;  // unsettled: kept
        }
        kept[n->first] = keep;
        if (!keep) gone.insert(n->first);
    }
}

// The names of the destinations tree (the catalog's /Names /Dests) and of
// the older /Dests dictionary whose destinations lead off: what names them
// leads off too. Each node is read once; a loop ends at the repeat.
void KeepPlan::Impl::find_dead_names(const Value& names_dests, const Value* dests) {
    const auto deref = [this](const Value& v) -> std::optional<Value> {
        if (v.is(Value::Kind::Ref)) return object_value(v.ref);
        return v;
    };
    std::vector<Value> stack;
    if (auto root = deref(names_dests)) stack.push_back(std::move(*root));
    std::unordered_set<std::int64_t> met;
    while (!stack.empty()) {
        const Value node = std::move(stack.back());
        stack.pop_back();
        if (!node.is(Value::Kind::Dict)) continue;
        if (const Value* n = node.get("/Names"); n && n->is(Value::Kind::Array))
            for (std::size_t k = 0; k + 1 < n->items.size(); k += 2)
                if (const Target t = target_of(n->items[k + 1]); t != Target::Written)
                    if (auto key = name_key(n->items[k])) dead_names.emplace(std::move(*key), t);
        if (const Value* kids = node.get("/Kids"); kids && kids->is(Value::Kind::Array))
            for (const Value& kid : kids->items) {
                if (kid.is(Value::Kind::Ref) && !met.insert(kid.ref).second) continue;
                if (auto v = deref(kid)) stack.push_back(std::move(*v));
            }
    }
    if (!dests) return;
    const auto d = deref(*dests);
    if (!d || !d->is(Value::Kind::Dict)) return;
    for (std::size_t k = 0; k < d->keys.size(); ++k)
        if (const Target t = target_of(d->items[k]); t != Target::Written)
            dead_names.emplace("/" + decode_name(d->keys[k]), t);
}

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
    p.catalog = read_catalog_parts(doc, options);
    // Named destinations first: the outline and the links name them.
    {
        std::optional<Value> names, dests;
        for (const auto& [key, span] : p.catalog.entries) {
            if (key == "/Names") names = parse_value(span.buf, span.from, span.to);
            if (key == "/Dests") dests = parse_value(span.buf, span.from, span.to);
        }
        if (names && names->is(Value::Kind::Ref)) names = p.object_value(names->ref);
        const Value* tree = names && names->is(Value::Kind::Dict) ? names->get("/Dests") : nullptr;
        if (tree || dests) p.find_dead_names(tree ? *tree : Value{}, dests ? &*dests : nullptr);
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
                p.page_parts[i].emplace_back("/" + std::string(key), v.span());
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
        if (const auto arr = parse_value(a.buf, a.from, a.to))
            for (const Value& item : arr->items) {
                if (!item.is(Value::Kind::Ref)) continue;
                if (p.keeps_annotation(item.ref, i)) {
                    p.annot_of.emplace(item.ref, i);
                } else {
                    p.gone.insert(item.ref);
                }
            }
        p.hooks.roots.push_back(a);
    }
    for (const auto& [key, span] : p.catalog.entries) {
        const auto v = parse_value(span.buf, span.from, span.to);
        if (!v) continue;
        if (key == "/Outlines" && v->is(Value::Kind::Ref)) p.prune_outline(v->ref);
        if (key == "/AcroForm") {
            if (v->is(Value::Kind::Dict)) p.prune_fields(*v);
            if (const auto form = v->is(Value::Kind::Ref) ? p.object_value(v->ref) : std::nullopt)
                p.prune_fields(*form);
        }
    }
    for (const TextSpan& r : p.catalog.roots) p.hooks.roots.push_back(r);
    if (!p.outline_roots.empty())
        p.hooks.roots.push_back(
            TextSpan{as_bytes(p.outline_roots), 0, ssize(as_bytes(p.outline_roots))});
    p.hooks.draw_annotations = options.annotations == AnnotationMode::Flatten;
    p.hooks.redirect = [&p](std::int64_t num) -> std::int64_t {
        if (const auto it = p.page_of.find(num); it != p.page_of.end()) return page_num(it->second);
        if (num == p.catalog.catalog_num) return 1;
        if (p.gone.contains(num)) return 0;
        if (left_out(p.doc, num, p.scratch, p.options.keep_attachments)) return 0;
        // A destination or an action leading to a page not written.
        return p.dead_object(num) ? 0 : -1;
    };
    p.rewrite = [&p](std::int64_t old_num, const TextSpan& body, std::string& out) {
        auto v = parse_value(body.buf, body.from, body.to);
        if (!v) return false;
        out += p.rewritten(std::move(*v), old_num, std::nullopt);
        return true;
    };
}

KeepPlan::~KeepPlan() = default;

const CopyHooks& KeepPlan::hooks() const {
    return impl_->hooks;
}

void KeepPlan::attach(const ResourcePlan& copies) {
    impl_->copies = &copies;
    impl_->first_made = page_num(impl_->doc.pages.size()) + copies.count();
}

const BodyRewriter& KeepPlan::rewriter() const {
    return impl_->rewrite;
}

std::string KeepPlan::catalog_entries() {
    Impl& p = *impl_;
    std::string out;
    for (const auto& [key, span] : p.catalog.entries) {
        auto v = parse_value(span.buf, span.from, span.to);
        if (!v) continue;
        // An /OpenAction to a page not written goes, rather than stay null.
        const std::string text = p.rewritten(std::move(*v), 0, std::nullopt);
        if (text == "null") continue;
        out += ' ';
        out += key;
        out += ' ';
        out += text;
    }
    return out;
}

std::string KeepPlan::trailer_entries() {
    Impl& p = *impl_;
    if (p.catalog.info_num <= 0) return {};
    const std::string ref = p.ref_text(p.catalog.info_num);
    return ref == "null" ? std::string() : " /Info " + ref;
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
    const auto arr = parse_value(a.buf, a.from, a.to);
    if (!arr || !arr->is(Value::Kind::Array)) {
        if (shared) p.array_num.emplace(std::make_pair(key, placed), 0);
        return {};
    }
    // A second written array counts nothing the first did not.
    const KeepReport counted = p.counts;
    std::vector<std::pair<std::int64_t, std::size_t>> pending;
    std::vector<std::pair<std::size_t, const Value*>> direct;  // filled once copies are reserved
    std::vector<std::string> texts;
    for (const Value& item : arr->items) {
        if (item.is(Value::Kind::Ref)) {
            std::string text = p.annotation_ref(item.ref, i, pending);
            if (text == "null") continue;
            texts.push_back(std::move(text));
        } else if (item.is(Value::Kind::Dict)) {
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

std::string KeepPlan::page_entries(std::size_t i) {
    Impl& p = *impl_;
    if (i >= p.page_parts.size()) return {};
    std::string out;
    for (const auto& [key, span] : p.page_parts[i]) {
        auto v = parse_value(span.buf, span.from, span.to);
        if (!v) continue;
        const std::string text = p.rewritten(std::move(*v), 0, std::nullopt);
        if (text == "null") continue;
        out += ' ';
        out += key;
        out += ' ';
        out += text;
    }
    return out;
}

void KeepPlan::append_made_objects(const PdfDoc&, OutputImage& out,
                                   std::vector<std::int64_t>& offsets) {
    Impl& p = *impl_;
    for (std::size_t k = 0; k < p.made.size(); ++k) {
        const std::int64_t num = p.first_made + static_cast<std::int64_t>(k);
        if (num < 0) continue;
        const auto idx = static_cast<std::size_t>(num);
        if (offsets.size() <= idx) offsets.resize(idx + 1, -1);
        offsets[idx] = static_cast<std::int64_t>(out.len());
        out.append(fmt_ld(num) + " 0 obj\n" + p.made[k] + "\nendobj\n");
    }
}

void KeepPlan::finish_report() {
    Impl& p = *impl_;
    KeepReport* r = p.options.report;
    if (!r) return;
    *r = p.counts;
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
