// The destinations' targets and the pruning of what leads only to pages not
// written: the outline linked anew, the field tree cut.
#include "write/keep_targets.h"

#include <string_view>
#include <utility>

#include "base/format_number.h"
#include "lex/byte_search.h"
#include "lex/string_bytes.h"
#include "load/classify.h"
#include "load/limits.h"
#include "load/object_text.h"
#include "write/annotations.h"

namespace vellix {
namespace {

// The longest object text read as a destination or an action.
constexpr std::int64_t kMaxTargetText = 4096;

}  // namespace

std::optional<EditableValue> KeptTargets::object_value(std::int64_t num) const {
    const ObjEntry* e = doc.find(num);
    if (!e || e->is_stream) return std::nullopt;
    const TextSpan body = complete_body(doc, *e);
    if (body.empty()) return std::nullopt;
    return parse_editable(body.buf, body.from, body.to);
}

std::optional<std::string> KeptTargets::name_key(const EditableValue& v) {
    if (v.is(ValueKind::String)) {
        std::vector<std::uint8_t> bytes;
        if (!decode_string(as_bytes(v.text), bytes)) return std::nullopt;
        return "(" + std::string(bytes.begin(), bytes.end());
    }
    if (v.is(ValueKind::Name)) return "/" + decode_name(v.text);
    return std::nullopt;
}

KeptTargets::Target KeptTargets::target_of(const EditableValue& v, int depth) {
    if (depth > kMaxRefHops) return Target::Written;
    if (v.is(ValueKind::Ref))
        return v.ref_is_new ? Target::Written : target_of_object(v.ref, depth);
    if (!dead_names.empty() && (v.is(ValueKind::String) || v.is(ValueKind::Name))) {
        const auto key = name_key(v);
        const auto it = key ? dead_names.find(*key) : dead_names.end();
        return it == dead_names.end() ? Target::Written : it->second;
    }
    if (is_explicit_destination(v)) {
        const std::int64_t page = v.items[0].ref;
        if (const auto it = page_of_.find(page); it != page_of_.end() && geometry_[it->second])
            return Target::Written;
        const ObjEntry* e = doc.find(page);
        return e && obj_type(doc, *e) == ObjType::Page ? Target::PageLeftOut : Target::NoPage;
    }
    if (!v.is_dict()) return Target::Written;
    const EditableValue* d = v.get("D");
    const EditableValue* s = v.get("S");
    return d && (!s || s->is_name("GoTo")) ? target_of(*d, depth + 1) : Target::Written;
}

KeptTargets::Target KeptTargets::target_of_object(std::int64_t num, int depth) {
    if (const auto it = dead.find(num); it != dead.end()) return it->second;
    dead.emplace(num, Target::Written);  // a loop of references leads nowhere dead
    const ObjEntry* e = doc.find(num);
    if (!e || e->is_stream) return Target::Written;
    const TextSpan body = complete_body(doc, *e);
    // Destinations and actions are small; anything large is neither.
    if (body.empty() || body.to - body.from > kMaxTargetText) return Target::Written;
    // Every object the kept parts reach is asked about: only a text that
    // names a destination's kind or a /D can be one, and only such is read.
    if (search_bytes(body.buf, body.from, body.to, "/D") < 0 &&
        search_bytes(body.buf, body.from, body.to, "/Fit") < 0 &&
        search_bytes(body.buf, body.from, body.to, "/XYZ") < 0)
        return Target::Written;
    const auto v = parse_editable(body.buf, body.from, body.to);
    const Target t = v ? target_of(*v, depth + 1) : Target::Written;
    dead[num] = t;
    return t;
}

bool KeptTargets::leads_to_page_left_out(const EditableValue& holder) {
    if (!page_selection_) return false;
    const EditableValue* d = holder.get("Dest");
    const EditableValue* a = holder.get("A");
    return (d && target_of(*d) == Target::PageLeftOut) ||
           (a && target_of(*a) == Target::PageLeftOut);
}

// The outline without the items whose destination leads to a page not
// written and that hold no item kept: the items around them linked anew,
// the counts of open items recounted. An item that holds kept items stays,
// without its destination. Each item is read once; a loop ends at the repeat.
void KeptTargets::prune_outline(std::int64_t root) {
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
        if (!v || !v->is_dict()) continue;
        index.emplace(num, nodes.size());
        Node node{num, {}, std::nullopt, false};
        if (const EditableValue* c = v->get("Count"); c && c->is_number()) node.count = c->number;
        if (num != root) {
            node.lost_target = leads_to_page_left_out(*v);
        }
        std::unordered_set<std::int64_t> seen;
        for (auto kid = ref_of(v->get("First")); kid && !seen.contains(*kid);) {
            seen.insert(*kid);
            node.kids.push_back(*kid);
            const auto next = object_value(*kid);
            kid = next ? ref_of(next->get("Next")) : std::nullopt;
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

void KeptTargets::apply_outline_links(EditableValue& item, std::int64_t self) const {
    const auto it = outline_links.find(self);
    if (self <= 0 || it == outline_links.end()) return;
    const OutlineLinks& links = it->second;
    const auto put = [&item](std::string_view key, const std::optional<std::int64_t>& num) {
        if (!num) {
            item.erase(key);
            return;
        }
        item.set(key, make_old_ref(*num));
    };
    put("First", links.first);
    put("Last", links.last);
    put("Prev", links.prev);
    put("Next", links.next);
    if (links.count && item.get("Count")) {
        if (*links.count == 0) {
            item.erase("Count");
        } else {
            item.set("Count", make_number(*links.count));
        }
    }
}

// Fields whose widgets all lie on pages not written go, with their widgets:
// a widget lies on a page written when that page's /Annots lists it or its
// /P names it; one that names no page, in a selection of pages, lay on
// another. A field that holds a kept field stays.
void KeptTargets::prune_fields(const EditableValue& acroform,
                               const std::unordered_map<std::int64_t, std::size_t>& annot_of) {
    const EditableValue* fields = acroform.get("Fields");
    if (!fields || !fields->is_array()) return;
    std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> nodes;
    std::unordered_map<std::int64_t, bool> on_page;  // the node itself is a widget shown
    std::unordered_set<std::int64_t> met;
    std::vector<std::int64_t> stack;
    for (auto it = fields->items.rbegin(); it != fields->items.rend(); ++it)
        if (it->is(ValueKind::Ref)) stack.push_back(it->ref);
    while (!stack.empty()) {
        const std::int64_t num = stack.back();
        stack.pop_back();
        if (!met.insert(num).second) continue;
        const auto v = object_value(num);
        if (!v || !v->is_dict()) {
            on_page[num] = true;  // nothing known: kept
            continue;
        }
        const EditableValue* sub = v->get("Subtype");
        const EditableValue* kids = v->get("Kids");
        const bool widget = (sub && sub->is_name("Widget")) || !kids;
        // A field of kids shows where they do; one with none stays as it was.
        bool shown = !widget && (!kids->is_array() || kids->items.empty());
        if (widget) {
            const auto p = ref_of(v->get("P"));
            shown =
                annot_of.contains(num) || (p && page_of_.contains(*p)) || (!p && !page_selection_);
            // A field without widgets or kids of its own stays as it was.
            if (!sub && !kids && !v->get("Rect")) shown = true;
        }
        on_page[num] = shown;
        std::vector<std::int64_t> kid_nums;
        if (kids && kids->is_array())
            for (const EditableValue& k : kids->items)
                if (k.is(ValueKind::Ref)) kid_nums.push_back(k.ref);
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
void KeptTargets::find_dead_names(const EditableValue& names_dests, const EditableValue* dests) {
    const auto deref = [this](const EditableValue& v) -> std::optional<EditableValue> {
        if (v.is(ValueKind::Ref)) return object_value(v.ref);
        return v;
    };
    std::vector<EditableValue> stack;
    if (auto root = deref(names_dests)) stack.push_back(std::move(*root));
    std::unordered_set<std::int64_t> met;
    while (!stack.empty()) {
        const EditableValue node = std::move(stack.back());
        stack.pop_back();
        if (!node.is_dict()) continue;
        if (const EditableValue* n = node.get("Names"); n && n->is_array())
            for (std::size_t k = 0; k + 1 < n->items.size(); k += 2)
                if (const Target t = target_of(n->items[k + 1]); t != Target::Written)
                    if (auto key = name_key(n->items[k])) dead_names.emplace(std::move(*key), t);
        if (const EditableValue* kids = node.get("Kids"); kids && kids->is_array())
            for (const EditableValue& kid : kids->items) {
                if (kid.is(ValueKind::Ref) && !met.insert(kid.ref).second) continue;
                if (auto v = deref(kid)) stack.push_back(std::move(*v));
            }
    }
    if (!dests) return;
    const auto d = deref(*dests);
    if (!d || !d->is_dict()) return;
    for (std::size_t k = 0; k < d->keys.size(); ++k)
        if (const Target t = target_of(d->items[k]); t != Target::Written)
            dead_names.emplace("/" + decode_name(d->keys[k]), t);
}

}  // namespace vellix
