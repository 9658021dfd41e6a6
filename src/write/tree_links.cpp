// The walk of the outline and of the form fields behind TreeLinks: one
// depth-first pass on an explicit stack, each object read once, so the cost
// grows with the trees' size and a loop or a deep tree costs no call stack.
#include "write/tree_links.h"

#include <algorithm>
#include <optional>

#include "lex/value.h"
#include "load/object_text.h"

namespace vellix {

namespace {

// A link of the walk: the object that holds it, its key, and where it leads.
struct Link {
    std::int64_t holder = 0;
    const char* key = "";
    std::int64_t to = 0;
};

enum class Color : std::uint8_t { White, OnPath, Done };

}  // namespace

struct TreeWalk {
    const PdfDoc& doc;
    TreeLinks& out;
    std::vector<Color> color;
    ValueTree tree;

    TreeWalk(const PdfDoc& d, TreeLinks& o)
        : doc(d), out(o), color(static_cast<std::size_t>(d.max_num) + 1, Color::White) {}

    Color& color_of(std::int64_t num) { return color[static_cast<std::size_t>(num)]; }

    // The object's dictionary, parsed into tree; absent for one that is none.
    ValueView dict_of(std::int64_t num) {
        const ObjEntry* e = doc.find(num);
        if (!e || e->is_stream) return {};
        if (!tree.parse(complete_body(doc, *e)).ok() || !tree.root().is_dict()) return {};
        return tree.root();
    }

    static std::int64_t ref_num(const ValueView& v) {
        const auto r = v.ref();
        return r && r->num > 0 ? r->num : 0;
    }

    void add(std::int64_t holder, TreeLinks::Fix fix) {
        out.fixes_[holder].push_back(std::move(fix));
    }

    // One tree: children(num, dict) lists an object's links in walk order;
    // on_cut(link, parent) mends a link that closes a loop.
    struct Frame {
        std::int64_t num, parent;
        std::vector<Link> links;
        std::size_t next = 0;
    };
    template <class Children, class OnCut>
    void walk(std::vector<Link> roots, std::int64_t root_parent, Children children, OnCut on_cut,
              std::int64_t& loops, std::int64_t& first_loop, std::int64_t& parents,
              std::int64_t& first_parent) {
        std::vector<Frame> stack;
        stack.push_back({0, root_parent, std::move(roots), 0});
        std::vector<std::int64_t> parent_of;  // per frame: the item's tree parent
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.links.size()) {
                if (top.num > 0) color_of(top.num) = Color::Done;
                stack.pop_back();
                continue;
            }
            const Link link = top.links[top.next++];
            const std::int64_t to = link.to;
            if (to <= 0 || to > doc.max_num) continue;
            if (color_of(to) == Color::OnPath) {
                on_cut(link, top);
                if (loops++ == 0) first_loop = to;
                continue;
            }
            if (color_of(to) == Color::Done) continue;
            const ValueView d = dict_of(to);
            if (!d) continue;
            color_of(to) = Color::OnPath;
            // The item's tree parent: its lister, or for an outline item
            // reached through /Next its sibling's parent.
            const std::int64_t parent =
                std::string_view(link.key) == "Next" ? top.parent : link.holder;
            const std::int64_t named = ref_num(d.get("Parent"));
            if (parent > 0 && named > 0 && named != parent) {
                add(to, {TreeLinks::Fix::Kind::SetRef, "Parent", parent});
                if (parents++ == 0) first_parent = to;
            }
            std::vector<Link> links = children(to, d);
            stack.push_back({to, parent, std::move(links), 0});
        }
    }
};

TreeLinks::TreeLinks(const PdfDoc& doc, const CatalogParts& catalog) {
    if (doc.max_num <= 0) return;
    TreeWalk w(doc, *this);
    ValueTree top;
    const auto entry = [&](std::string_view key) -> ValueView {
        for (const auto& [k, span] : catalog.entries)
            if (k == key) {
                if (!top.parse(span).ok()) return {};
                return top.root();
            }
        return {};
    };
    const auto tell = [&](std::int64_t count, std::int64_t first, const std::string& one,
                          const std::string& many) {
        if (count == 0) return;
        repairs_.push_back(count == 1 ? one + std::to_string(first)
                                      : std::to_string(count) + " " + many +
                                            " (the first: object " + std::to_string(first) + ")");
    };
    std::int64_t loops = 0, first_loop = 0, parents = 0, first_parent = 0;

    // The outline: an item's links are its first child, then its next
    // sibling, so a reader's order is the walk's.
    if (const std::int64_t root = TreeWalk::ref_num(entry("Outlines")); root > 0) {
        if (const ValueView d = w.dict_of(root)) {
            const std::int64_t first = TreeWalk::ref_num(d.get("First"));
            w.color_of(root) = Color::OnPath;
            w.walk(
                {{root, "First", first}}, 0,
                [](std::int64_t num, const ValueView& item) {
                    return std::vector<Link>{{num, "First", TreeWalk::ref_num(item.get("First"))},
                                             {num, "Next", TreeWalk::ref_num(item.get("Next"))}};
                },
                [&](const Link& link, const TreeWalk::Frame& at) {
                    if (std::string_view(link.key) == "First") {
                        // No children left: none to count or to end at.
                        w.add(link.holder, {Fix::Kind::Erase, "First", 0});
                        w.add(link.holder, {Fix::Kind::Erase, "Last", 0});
                        w.add(link.holder, {Fix::Kind::Erase, "Count", 0});
                    } else {
                        // The chain ends here: its parent's last child is this one.
                        w.add(link.holder, {Fix::Kind::Erase, "Next", 0});
                        if (at.parent > 0)
                            w.add(at.parent, {Fix::Kind::SetRef, "Last", link.holder});
                    }
                },
                loops, first_loop, parents, first_parent);
        }
    }
    tell(loops, first_loop, "a loop in the outline broken at object ",
         "loops in the outline broken");
    const std::int64_t outline_parents = parents, outline_first_parent = first_parent;

    // The fields: a field's links are its /Kids.
    loops = parents = 0;
    if (const ValueView form = entry("AcroForm")) {
        ValueView fields;
        ValueTree form_tree;
        if (form.is_dict()) {
            fields = form.get("Fields");
        } else if (const std::int64_t n = TreeWalk::ref_num(form); n > 0) {
            const ObjEntry* e = doc.find(n);
            if (e && !e->is_stream && form_tree.parse(complete_body(doc, *e)).ok() &&
                form_tree.root().is_dict())
                fields = form_tree.root().get("Fields");
        }
        std::vector<Link> roots;
        for (const ValueView f : fields.items()) roots.push_back({0, "", TreeWalk::ref_num(f)});
        w.walk(
            std::move(roots), 0,
            [](std::int64_t num, const ValueView& field) {
                std::vector<Link> kids;
                for (const ValueView k : field.get("Kids").items())
                    kids.push_back({num, "Kids", TreeWalk::ref_num(k)});
                return kids;
            },
            [&](const Link& link, const TreeWalk::Frame&) {
                if (link.holder > 0) w.add(link.holder, {Fix::Kind::DropItem, "Kids", link.to});
            },
            loops, first_loop, parents, first_parent);
    }
    tell(loops, first_loop, "a loop in the form fields' /Kids broken at object ",
         "loops in the form fields' /Kids broken");
    parents += outline_parents;
    if (outline_parents > 0) first_parent = outline_first_parent;
    tell(parents, first_parent,
         "a /Parent naming another item than the one that lists it, set to that one: object ",
         "/Parent entries naming another item than the one that lists them, set to that one");
}

void TreeLinks::apply(std::int64_t self, EditableValue& v) const {
    if (self <= 0 || !v.is_dict()) return;
    const auto it = fixes_.find(self);
    if (it == fixes_.end()) return;
    for (const Fix& f : it->second) {
        switch (f.kind) {
            case Fix::Kind::Erase:
                v.erase(f.key);
                break;
            case Fix::Kind::SetRef: {
                v.set(f.key, make_old_ref(f.num));
                break;
            }
            case Fix::Kind::DropItem:
                if (EditableValue* a = v.get(f.key); a && a->is_array()) {
                    // The first listing stays; a later one closes the loop.
                    auto& items = a->items;
                    items.erase(std::remove_if(items.begin(), items.end(),
                                               [&](const EditableValue& x) {
                                                   return x.is(ValueKind::Ref) && x.ref == f.num;
                                               }),
                                items.end());
                    // A field left without kids is a terminal field.
                    if (items.empty()) v.erase(f.key);
                }
                break;
        }
    }
}

}  // namespace vellix
