// The kept structure tree: one walk over the elements on an explicit stack
// decides which are written (those with content on the written pages), the
// rewrite points their marked content at the pages' forms, and the parent
// tree is written anew as one flat number tree.
#include "write/keep_struct_tree.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/format_number.h"
#include "lex/dict.h"
#include "lex/value.h"
#include "load/classify.h"
#include "load/limits.h"
#include "load/object_text.h"

namespace vellix {
namespace {

enum class PageFate : std::uint8_t { Unknown, Written, Unwritten };

// The page a reference names: a written page (its first new index), a page
// of the input that is not written, or no page at all.
struct PageRef {
    PageFate fate = PageFate::Unknown;
    std::size_t index = 0;
    std::int64_t num = 0;
};

// Nesting of direct elements inside one element's /K; the parser bounds it
// already, this keeps the recursion's bound visible here.
constexpr int kMaxDirectDepth = 64;

std::string_view type_of(const EditableValue& d) {
    const EditableValue* t = d.get("Type");
    return t ? t->name() : std::string_view();
}

// A structure element: a dictionary of that type, or of none with a role.
// Anything else a /K names (a page, an annotation, a font) is no element
// and is never rewritten as one.
bool is_element(const EditableValue& d) {
    if (!d.is_dict()) return false;
    const std::string_view type = type_of(d);
    return type == "StructElem" || (type.empty() && d.get("S"));
}

}  // namespace

struct StructTree::Impl {
    const PdfDoc& doc;
    ObjCache& cache;
    StructTreeContext cx;
    bool present = false;
    std::int64_t root_num = -1;  // 0 for a root written inside the catalog
    TextSpan root_span;

    struct Node {
        std::int64_t num;
        std::int64_t parent;  // the element (or root) whose /K lists it first
        PageRef page;         // its own /Pg, else its parent's
        bool kept = false;
        bool open = true;     // on the walk's path
        bool listed = false;  // written in its parent's /K
    };
    std::vector<Node> nodes;
    std::unordered_map<std::int64_t, std::size_t> node_of;
    // Input objects written as null: the old parent tree, annotations that
    // are not kept.
    std::unordered_set<std::int64_t> left;
    std::unordered_set<std::int64_t> unwritten_pages;
    // Attribute objects: the written page whose coordinates their /BBox
    // gives (that of the first element naming them).
    std::unordered_map<std::int64_t, std::size_t> attribute_page;

    // The walk's frame: the element and what its /K lists.
    struct Frame {
        std::size_t node;
        std::vector<std::int64_t> children;
        std::size_t next = 0;
        bool had_kids = false, any_kept = false;
    };

    std::vector<std::pair<std::int64_t, TextSpan>> entries;  // the parent tree's, as read
    std::vector<std::int64_t> page_key, form_key, form_num;  // per new page
    std::int64_t next_key = 0;
    std::int64_t parent_tree_num = -1;
    bool loop = false, shared = false, deep = false, repeated = false, wrong_parent = false,
         tree_loop = false;
    std::vector<std::string> repairs;
    ValueTree scratch;

    Impl(ObjCache& c, StructTreeContext x) : doc(c.doc()), cache(c), cx(std::move(x)) {}

    std::optional<EditableValue> object_value(std::int64_t num) const {
        const ObjEntry* e = num > 0 ? doc.find(num) : nullptr;
        if (!e || (e->is_stream && !e->in_objstm)) return std::nullopt;
        const TextSpan body = complete_body(doc, *e);
        if (body.empty()) return std::nullopt;
        return parse_editable(body.buf, body.from, body.to);
    }

    std::string_view type_of_object(std::int64_t num) {
        const ObjEntry* e = num > 0 ? doc.find(num) : nullptr;
        if (!e) return {};
        return find_own_entry(dict_range(doc, *e), "Type", scratch).view();
    }

    PageRef page_ref(const EditableValue* pg, const PageRef& inherited) {
        if (!pg || !pg->is(ValueKind::Ref)) return inherited;
        PageRef out;
        out.num = pg->ref;
        if (const auto it = cx.page_of->find(pg->ref); it != cx.page_of->end()) {
            out.fate = PageFate::Written;
            out.index = it->second;
            return out;
        }
        const ObjEntry* e = doc.find(pg->ref);
        if (e && obj_type(doc, *e) == ObjType::Page) {
            out.fate = PageFate::Unwritten;
            unwritten_pages.insert(pg->ref);
        }
        return out;
    }

    // A marked-content or object reference with its page: written (with the
    // new page, and the form for marked content without a stream of its
    // own), kept as it is (its page unknown), or dropped.
    std::optional<EditableValue> content_ref(EditableValue d, const PageRef& inherited) {
        const PageRef page = page_ref(d.get("Pg"), inherited);
        if (page.fate == PageFate::Unwritten) return std::nullopt;
        if (type_of(d) == "OBJR") {
            const EditableValue* obj = d.get("Obj");
            if (obj && obj->is(ValueKind::Ref) && !cx.annotation_kept(obj->ref)) {
                const ObjEntry* e = doc.find(obj->ref);
                // An annotation that is not kept is not copied for the tree.
                const TextSpan r = e ? dict_range(doc, *e) : TextSpan{};
                if (!e || (!find_own_entry(r, "Rect", scratch).empty() &&
                           !find_own_entry(r, "Subtype", scratch).empty())) {
                    left.insert(obj->ref);
                    return std::nullopt;
                }
            }
        }
        if (page.fate == PageFate::Written) {
            d.set("Pg", make_new_ref(cx.page_num(page.index)));
            if (type_of(d) == "MCR" && !d.get("Stm"))
                d.set("Stm", make_new_ref(form_num[page.index]));
        }
        return d;
    }

    // One kid of an element as written, or nothing when it is dropped. In
    // the walk (frame given) element kids are listed in the frame instead.
    std::optional<EditableValue> kid(const EditableValue& k, const PageRef& page,
                                     std::int64_t owner, Frame* walk, int depth) {
        if (walk) walk->had_kids = true;
        std::optional<EditableValue> out;
        if (k.is_number()) {
            if (page.fate == PageFate::Written) {
                EditableValue mcr;
                mcr.kind = ValueKind::Dict;
                mcr.set("Type", make_name("MCR"));
                mcr.set("Pg", make_new_ref(cx.page_num(page.index)));
                mcr.set("Stm", make_new_ref(form_num[page.index]));
                mcr.set("MCID", k);
                out = std::move(mcr);
            } else if (page.fate == PageFate::Unknown) {
                out = k;
            }
        } else if (k.is(ValueKind::Ref)) {
            const std::string_view type = type_of_object(k.ref);
            if (type == "MCR" || type == "OBJR") {
                // Written inline; the object is still copied, the copy
                // reaching what it names.
                if (auto d = object_value(k.ref); d && d->is_dict())
                    out = content_ref(std::move(*d), page);
            } else if (walk) {
                walk->children.push_back(k.ref);
                return std::nullopt;
            } else if (const auto it = node_of.find(k.ref); it != node_of.end()) {
                // Under its parent, once.
                Node& n = nodes[it->second];
                if (n.kept && n.parent == owner && !n.listed) {
                    out = k;
                    n.listed = true;
                }
            }
        } else if (k.is_dict()) {
            const std::string_view type = type_of(k);
            if (type == "MCR" || type == "OBJR") {
                out = content_ref(k, page);
            } else if (depth < kMaxDirectDepth) {
                // An element written inside its parent: its kids count as
                // its parent's in the walk.
                EditableValue e = k;
                const PageRef own = page_ref(k.get("Pg"), page);
                const bool had = e.get("K") != nullptr;
                kids(e, own, owner, walk, depth + 1);
                if (walk) return std::nullopt;
                set_page(e, own);
                if (!had || e.get("K")) out = std::move(e);
            }
        } else {
            out = k;
        }
        if (walk && out) walk->any_kept = true;
        return out;
    }

    // Rewrites the /K of the element e, or lists its kids in the walk.
    void kids(EditableValue& e, const PageRef& page, std::int64_t owner, Frame* walk, int depth) {
        EditableValue* k = e.get("K");
        if (!k) return;
        // A /K array written as an object of its own is written inline (the
        // object is still copied: the copy reaches the kids through it).
        if (k->is(ValueKind::Ref) && !node_of.count(k->ref) && type_of_object(k->ref).empty())
            if (auto arr = object_value(k->ref); arr && arr->is_array()) *k = std::move(*arr);
        std::vector<EditableValue> out;
        const auto one = [&](const EditableValue& item) {
            if (auto v = kid(item, page, owner, walk, depth)) out.push_back(std::move(*v));
        };
        if (k->is_array()) {
            for (const EditableValue& item : k->items) one(item);
        } else {
            one(*k);
        }
        if (walk) return;
        k = e.get("K");
        if (out.empty()) {
            e.erase("K");
        } else if (out.size() == 1 && !k->is_array()) {
            *k = std::move(out[0]);
        } else {
            *k = make_array(std::move(out));
        }
    }

    // A layout attribute's /BBox lies in its page's coordinates.
    void map_layout(EditableValue& d, std::size_t page) const {
        const EditableValue* owner = d.get("O");
        EditableValue* box = d.get("BBox");
        if (owner && owner->is_name("Layout") && box && numbers_of(box) && box->items.size() == 4 &&
            cx.map_box)
            cx.map_box(page, *box);
    }

    // The element's attributes (/A: a dictionary, an object, or an array of
    // them with revision numbers): direct ones mapped here, objects noted
    // in the walk for their own rewrite.
    void attributes(EditableValue& e, const PageRef& page, bool walking) {
        EditableValue* a = e.get("A");
        if (!a || page.fate != PageFate::Written) return;
        const auto one = [&](EditableValue& v) {
            if (v.is_dict() && !walking) map_layout(v, page.index);
            if (v.is(ValueKind::Ref) && walking) {
                const ObjEntry* o = doc.find(v.ref);
                if (o && !o->is_stream &&
                    find_own_entry(dict_range(doc, *o), "O", scratch).view() == "/Layout")
                    attribute_page.emplace(v.ref, page.index);
            }
        };
        if (a->is_array()) {
            for (EditableValue& v : a->items) one(v);
        } else {
            one(*a);
        }
    }

    void set_page(EditableValue& e, const PageRef& own) const {
        const EditableValue* pg = e.get("Pg");
        if (!pg || !pg->is(ValueKind::Ref)) return;
        if (own.fate == PageFate::Written) e.set("Pg", make_new_ref(cx.page_num(own.index)));
        if (own.fate == PageFate::Unwritten) e.erase("Pg");
    }

    void walk(EditableValue& root) {
        nodes.push_back(Node{root_num, -1, PageRef{}, true, true});
        node_of.emplace(root_num, 0);
        std::vector<Frame> stack;
        stack.push_back(Frame{0, {}});
        kids(root, PageRef{}, root_num, &stack.back(), 0);
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.children.size()) {
                const std::int64_t c = f.children[f.next++];
                const std::int64_t parent = nodes[f.node].num;
                if (const auto it = node_of.find(c); it != node_of.end()) {
                    (nodes[it->second].open ? loop : shared) = true;
                    continue;
                }
                if (stack.size() > kMaxStructDepth) {
                    deep = true;
                    continue;
                }
                auto v = object_value(c);
                if (!v || !is_element(*v)) continue;  // dropped from its parent's /K
                const PageRef inherited = nodes[f.node].page;
                const std::size_t idx = nodes.size();
                nodes.push_back(Node{c, parent, inherited});
                node_of.emplace(c, idx);
                Frame next{idx, {}};
                {
                    const EditableValue* p = v->get("P");
                    if (p && (!p->is(ValueKind::Ref) || p->ref != parent)) wrong_parent = true;
                    nodes[idx].page = page_ref(v->get("Pg"), inherited);
                    if (nodes[idx].page.fate == PageFate::Unwritten && !v->get("K"))
                        next.had_kids = true;  // an element of a page not written
                    kids(*v, nodes[idx].page, c, &next, 0);
                    attributes(*v, nodes[idx].page, true);
                }
                stack.push_back(std::move(next));
                continue;
            }
            Node& n = nodes[f.node];
            n.open = false;
            n.kept = f.any_kept || !f.had_kids;
            const bool kept = n.kept;
            stack.pop_back();
            if (!stack.empty() && kept) stack.back().any_kept = true;
        }
        nodes[0].kept = true;
    }

    void read_parent_tree() {
        ValueTree root_tree;
        (void)root_tree.parse_top_level(root_span);
        const ValueView pt = root_tree.root().get("ParentTree");
        std::vector<TextSpan> todo;
        std::unordered_set<std::int64_t> seen;
        const auto visit = [&](const ValueView& v) {
            if (const auto r = v.ref()) {
                const ObjEntry* e = doc.find(r->num);
                if (!e) return;
                if (!seen.insert(r->num).second) {
                    tree_loop = true;
                    return;
                }
                left.insert(r->num);
                todo.push_back(complete_body(doc, *e));
            } else if (v.is_dict()) {
                todo.push_back(v.span());
            }
        };
        visit(pt);
        ValueTree node, nums_tree;
        while (!todo.empty()) {
            const TextSpan s = todo.back();
            todo.pop_back();
            if (!node.parse(s.buf, s.from, s.to).ok() || !node.root().is_dict()) continue;
            ValueView nums = node.root().get("Nums");
            if (const auto r = nums.ref()) {
                const ObjEntry* e = doc.find(r->num);
                if (!e) continue;
                left.insert(r->num);
                const TextSpan b = complete_body(doc, *e);
                if (!nums_tree.parse(b.buf, b.from, b.to).ok()) continue;
                nums = nums_tree.root();
            }
            // Pairs of a key and its value, read in one pass.
            std::optional<std::int64_t> key;
            bool at_key = true;
            for (const ValueView item : nums.items()) {
                if (at_key) {
                    key = item.integer();
                } else if (key) {
                    entries.emplace_back(*key, item.span());
                }
                at_key = !at_key;
            }
            for (const ValueView kid : node.root().get("Kids").items()) visit(kid);
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto dup =
            std::unique(entries.begin(), entries.end(),
                        [](const auto& a, const auto& b) { return a.first == b.first; });
        repeated = dup != entries.end();
        entries.erase(dup, entries.end());
    }

    bool kept_node(std::int64_t num) const {
        const auto it = node_of.find(num);
        return it != node_of.end() && it->second != 0 && nodes[it->second].kept;
    }

    // The parent tree's value as written: a kept element, or an array of
    // them with null for the others; empty when it names none.
    std::string entry_value(const TextSpan& s, bool& is_array) {
        auto v = parse_editable(s.buf, s.from, s.to);
        if (!v) return {};
        if (v->is(ValueKind::Ref)) {
            if (kept_node(v->ref)) return cx.ref_text(v->ref);
            if (node_of.count(v->ref)) return {};
            auto target = object_value(v->ref);
            if (!target || !target->is_array()) return {};
            left.insert(v->ref);
            v = std::move(target);
        }
        if (!v->is_array()) return {};
        is_array = true;
        std::string out;
        bool any = false;
        for (const EditableValue& item : v->items) {
            if (!out.empty()) out += ' ';
            const bool k = item.is(ValueKind::Ref) && kept_node(item.ref);
            out += k ? cx.ref_text(item.ref) : std::string("null");
            any = any || k;
        }
        return any ? "[" + out + "]" : std::string();
    }

    std::int64_t parent_tree() {
        if (parent_tree_num >= 0) return parent_tree_num;
        std::unordered_set<std::int64_t> dropped_keys;
        for (const std::int64_t page : unwritten_pages) {
            const ObjEntry* e = doc.find(page);
            if (const auto k = e ? cache.get(*e, "StructParents").integer() : std::nullopt)
                dropped_keys.insert(*k);
        }
        std::unordered_map<std::int64_t, std::vector<std::size_t>> pages_of_key;
        for (std::size_t i = 0; i < page_key.size(); ++i)
            if (page_key[i] >= 0) pages_of_key[page_key[i]].push_back(i);
        std::string nums, forms;
        std::vector<std::pair<std::int64_t, std::int64_t>> form_items;  // form key, array
        for (const auto& [key, span] : entries) {
            if (dropped_keys.count(key)) continue;
            bool is_array = false;
            std::string value = entry_value(span, is_array);
            if (value.empty()) continue;
            const auto pages = pages_of_key.find(key);
            if (is_array && pages != pages_of_key.end()) {
                // The page and its form name one array.
                const std::int64_t arr = cx.make(std::move(value));
                value = fmt_ld(arr) + " 0 R";
                for (const std::size_t i : pages->second)
                    if (form_key[i] >= 0) form_items.emplace_back(form_key[i], arr);
            }
            nums += (nums.empty() ? "" : " ") + fmt_ld(key) + " " + value;
        }
        std::sort(form_items.begin(), form_items.end());
        form_items.erase(std::unique(form_items.begin(), form_items.end()), form_items.end());
        for (const auto& [key, arr] : form_items)
            nums += (nums.empty() ? "" : " ") + fmt_ld(key) + " " + fmt_ld(arr) + " 0 R";
        parent_tree_num = cx.make("<< /Nums [" + nums + "] >>");
        return parent_tree_num;
    }
};

StructTree::StructTree(ObjCache& cache, StructTreeContext context)
    : impl_(std::make_unique<Impl>(cache, std::move(context))) {
    Impl& p = *impl_;
    const PdfDoc& doc = p.doc;
    const std::size_t n = doc.pages.size();
    p.page_key.assign(n, -1);
    p.form_key.assign(n, -1);
    p.form_num.resize(n);
    for (std::size_t i = 0; i < n; ++i) p.form_num[i] = p.cx.page_num(i) + 1;
    const std::int64_t cat_num = doc.catalog_num > 0 ? doc.catalog_num : doc.root_num;
    const ObjEntry* cat = doc.find(cat_num);
    if (!cat) return;
    ValueTree tree;
    const TextSpan v = find_own_entry(dict_range(doc, *cat), "StructTreeRoot", tree);
    if (v.empty()) return;
    (void)tree.parse_top_level(v);
    if (const auto r = tree.root().ref()) {
        const ObjEntry* e = doc.find(r->num);
        if (!e || e->is_stream || r->num == cat_num || obj_type(doc, *e) != ObjType::Other) return;
        p.root_num = r->num;
        p.root_span = complete_body(doc, *e);
    } else if (tree.root().is_dict()) {
        p.root_num = 0;
        p.root_span = v;
    } else {
        return;
    }
    auto root = parse_editable(p.root_span.buf, p.root_span.from, p.root_span.to);
    if (!root || !root->is_dict()) return;
    if (const std::string_view type = type_of(*root); !type.empty() && type != "StructTreeRoot")
        return;
    p.present = true;
    p.walk(*root);
    p.read_parent_tree();

    // Each written page keeps its key into the parent tree; its form takes
    // a new one past all others, naming the same elements.
    std::int64_t next = p.entries.empty() ? 0 : p.entries.back().first + 1;
    if (const EditableValue* k = root->get("ParentTreeNextKey"); k && k->is_number())
        next = std::max(next, static_cast<std::int64_t>(k->number));
    std::unordered_set<std::int64_t> has_entry;
    for (const auto& e : p.entries) has_entry.insert(e.first);
    for (std::size_t i = 0; i < n; ++i) {
        const ObjEntry* page = doc.find(doc.pages[i].obj_num);
        const auto key = page ? cache.get(*page, "StructParents").integer() : std::nullopt;
        if (!key || *key < 0) continue;
        p.page_key[i] = *key;
        if (!has_entry.count(*key)) continue;
        const std::size_t first = p.cx.page_of->at(doc.pages[i].obj_num);
        p.form_key[i] = first < i ? p.form_key[first] : next++;
    }
    p.next_key = next;

    if (p.loop) p.repairs.emplace_back("structure tree: a loop of elements cut");
    if (p.shared)
        p.repairs.emplace_back(
            "structure tree: an element listed by two parents kept under the first");
    if (p.deep)
        p.repairs.emplace_back("structure tree: elements nested past " +
                               fmt_ld(static_cast<std::int64_t>(kMaxStructDepth)) +
                               " levels left out");
    if (p.repeated)
        p.repairs.emplace_back(
            "structure tree: a parent-tree number listed twice (the first kept)");
    if (p.tree_loop) p.repairs.emplace_back("structure tree: a loop in the parent tree cut");
    if (p.wrong_parent)
        p.repairs.emplace_back("structure tree: an element's /P named another than its parent");
}

StructTree::~StructTree() = default;

bool StructTree::absent() const {
    return !impl_->present;
}

std::optional<std::int64_t> StructTree::redirect(std::int64_t num) const {
    const Impl& p = *impl_;
    if (!p.present) return std::nullopt;
    if (num == p.root_num) return -1;
    if (const auto it = p.node_of.find(num); it != p.node_of.end())
        return p.nodes[it->second].kept ? -1 : 0;
    if (p.left.count(num)) return 0;
    return std::nullopt;
}

bool StructTree::kept(std::int64_t num) const {
    return impl_->present && impl_->kept_node(num);
}

bool StructTree::owns(std::int64_t num) const {
    const Impl& p = *impl_;
    return p.present && (num == p.root_num || kept(num) || p.attribute_page.count(num));
}

void StructTree::rewrite(std::int64_t self, EditableValue& v) {
    Impl& p = *impl_;
    if (!p.present || !v.is_dict()) return;
    if (self == p.root_num) {
        p.kids(v, PageRef{}, p.root_num, nullptr, 0);
        v.set("ParentTree", make_new_ref(p.parent_tree()));
        EditableValue next;
        next.kind = ValueKind::Integer;
        next.number = static_cast<double>(p.next_key);
        next.text = fmt_ld(p.next_key);
        v.set("ParentTreeNextKey", std::move(next));
        return;
    }
    const auto it = p.node_of.find(self);
    if (it == p.node_of.end()) {
        if (const auto a = p.attribute_page.find(self); a != p.attribute_page.end())
            p.map_layout(v, a->second);
        return;
    }
    const Impl::Node& n = p.nodes[it->second];
    p.kids(v, n.page, self, nullptr, 0);
    p.attributes(v, n.page, false);
    p.set_page(v, p.page_ref(v.get("Pg"), n.page));
    if (n.parent > 0) {
        v.set("P", make_old_ref(n.parent));
    } else if (n.parent == 0) {
        v.erase("P");  // the root is written inside the catalog
    }
}

std::string StructTree::page_entries(std::size_t i) const {
    const Impl& p = *impl_;
    if (!p.present || i >= p.page_key.size() || p.page_key[i] < 0) return {};
    return " /StructParents " + fmt_ld(p.page_key[i]);
}

std::string StructTree::form_entries(std::size_t i) const {
    const Impl& p = *impl_;
    if (!p.present || i >= p.form_key.size() || p.form_key[i] < 0) return {};
    return " /StructParents " + fmt_ld(p.form_key[i]);
}

void StructTree::set_form(std::size_t i, std::int64_t num) {
    if (i < impl_->form_num.size()) impl_->form_num[i] = num;
}

const std::vector<std::string>& StructTree::repairs() const {
    return impl_->repairs;
}

}  // namespace vellix
