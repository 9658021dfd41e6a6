// The catalog and the page tree: choose the catalog, find the tree's root,
// and walk it depth-first into the page list with inherited rotation, boxes
// and resources. The walk keeps its own stack, so a tree a million levels
// deep costs memory, not the call stack.
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "lex/dict.h"
#include "lex/reference.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/classify.h"
#include "load/keyword_index.h"
#include "load/object_text.h"
#include "load/page_boxes.h"
#include "load/steps.h"

namespace vellix {

namespace {

// The walk's outcomes, as the messages tell them apart.
enum class Walk { Ok, Broken, InlineAtRoot };

constexpr std::int64_t kFixedKids = 4096;

// Memoised facts about one object: a page may be listed many times, and each
// listing must not read its dictionary again.
struct Facts {
    std::optional<ObjType> type;  // with the boxes, read from one parse
    std::optional<Box> crop, media;
    std::optional<std::int64_t> rotate;  // its own /Rotate
    // Read for the repairing walk only.
    bool dict = false, has_kids = false;
    std::int64_t parent = -1;  // the number its /Parent names, or -1
};

// What the repairing walk mended, counted by kind with the first object
// concerned, told as short texts once the walk is done.
struct Mended {
    std::int64_t count = 0, first = -1;
    void add(std::int64_t num) {
        if (count++ == 0) first = num;
    }
};

class TreeWalker {
  public:
    TreeWalker(PdfDoc& doc, WalkBudget& budget, bool repair)
        : doc_(doc), budget_(budget), repair_(repair), fact_slot_(doc.objs.size(), -1) {
        // At most one record per object: reserved room is only touched as
        // records are made, and the records never move.
        facts_.reserve(doc.objs.size());
    }

    Walk walk(std::int64_t root);
    // The pages written inside /Kids become objects of doc, numbered past
    // its largest number, and what was mended goes to doc.repairs.
    void finish();

  private:
    struct Frame {
        std::size_t kids_begin, kids_end, next;
        std::int64_t rotate;           // effective rotation, not normalised
        std::int64_t resources_owner;  // nearest node with /Resources, or -1
        std::int32_t crop, media;      // nearest ancestor boxes in boxes_, or -1
        std::int64_t node;             // the node's object number
    };
    enum class Enter { Pushed, NoKids, Broken, Inline };

    // The facts of an object, made when first asked for: only objects of
    // the tree get a record.
    Facts& facts(const ObjEntry& e) {
        if (e.num > doc_.max_num)
            return direct_facts_[static_cast<std::size_t>(e.num - doc_.max_num - 1)];
        auto& slot = fact_slot_[static_cast<std::size_t>(&e - doc_.objs.data())];
        if (slot < 0) {
            slot = static_cast<std::int32_t>(facts_.size());
            facts_.emplace_back();
        }
        return facts_[static_cast<std::size_t>(slot)];
    }
    // An object of the file, or a dictionary written inside /Kids.
    const ObjEntry* find(std::int64_t num) const {
        if (num <= doc_.max_num) return doc_.find(num);
        const auto i = static_cast<std::size_t>(num - doc_.max_num - 1);
        return i < direct_.size() ? &direct_[i] : nullptr;
    }
    // Reading an object's dictionary costs its length from the budget.
    bool pay(const ObjEntry& e) {
        const TextSpan r = dict_range(doc_, e);
        return r.empty() || budget_.take(r.size());
    }
    // The object's type and boxes: every object of the tree is classified,
    // and a page's dictionary is parsed once for all three.
    std::optional<ObjType> type_of(const ObjEntry& e);
    // The type the walk goes by: type_of, and for the repairing walk a
    // dictionary without /Type /Page or /Pages read as other readers do.
    std::optional<ObjType> kind_of(const ObjEntry& e);
    bool add_page(const ObjEntry& e, std::int64_t rotate, const Frame* parent);
    Enter enter(const ObjEntry& e, std::int64_t inherited, const Frame* parent);
    bool read_kids(const ValueView& kids, std::int64_t cap);
    std::uint8_t& mark(std::int64_t num) {
        const auto i = static_cast<std::size_t>(num);
        if (i >= visited_.size()) visited_.resize(i + 1, 0);
        return visited_[i];
    }
    void check_parent(const ObjEntry& e, const Frame* parent) {
        if (!repair_ || !parent || parent->node > doc_.max_num) return;
        const std::int64_t named = facts(e).parent;
        if (named >= 0 && named != parent->node) parents_.add(e.num);
    }

    PdfDoc& doc_;
    WalkBudget& budget_;
    const bool repair_;
    std::vector<std::int32_t> fact_slot_;  // per entry of objs: index in facts_, or -1
    std::vector<Facts> facts_;
    // Dictionaries written inside /Kids, numbered from max_num + 1 on; a
    // deque, so that the entries and facts in use stay put as it grows.
    std::deque<ObjEntry> direct_;
    std::deque<Facts> direct_facts_;
    std::vector<std::uint8_t> visited_;  // per number: entered (on the current path, repairing)
    std::vector<std::uint8_t> listed_;   // per number: how often a page was listed (repairing)
    std::vector<std::int64_t> kids_;     // the kid lists of every node on the stack
    std::vector<Frame> stack_;
    std::vector<Box> boxes_;  // ancestors' usable boxes, referenced by frames
    ValueTree values_;        // one object's dictionary at a time
    Mended loops_, twice_, missing_, untyped_, parents_;
};

std::int64_t normalised(std::int64_t r) {
    return ((r % 360) + 360) % 360;
}

std::optional<ObjType> TreeWalker::type_of(const ObjEntry& e) {
    Facts& f = facts(e);
    if (!f.type) {
        if (!pay(e)) return std::nullopt;
        const TextSpan r = dict_range(doc_, e);
        static constexpr std::string_view kKeys[] = {"Type",   "CropBox", "MediaBox",
                                                     "Rotate", "Kids",    "Parent"};
        TextSpan v[std::size(kKeys)];
        // The calls' walk reads the first four only. A page's own /Rotate is
        // read here too, so that nothing reads its dictionary again for it.
        const std::size_t n = repair_ ? 6 : 4;
        own_entries(r, std::span(kKeys).first(n), std::span(v).first(n), values_);
        f.type = type_of_value(v[0].view());
        f.crop = box_value(doc_, r, v[1]);
        f.media = box_value(doc_, r, v[2]);
        f.rotate = turn_of_value(v[3]);
        if (repair_) {
            // A stream is no dictionary of the tree, whatever its own one says.
            f.dict = !e.is_stream && !r.empty() && r.buf[static_cast<std::size_t>(r.from)] == '<';
            f.has_kids = !v[4].empty();
            const TextSpan parent = v[5];
            if (!parent.empty()) f.parent = referenced_number(parent);
        }
    }
    return f.type;
}

std::optional<ObjType> TreeWalker::kind_of(const ObjEntry& e) {
    auto t = type_of(e);
    if (!repair_ || !t || *t != ObjType::Other) return t;
    const Facts& f = facts(e);
    if (!f.dict) return t;
    untyped_.add(e.num);
    return f.has_kids ? ObjType::Pages : ObjType::Page;
}

bool TreeWalker::add_page(const ObjEntry& e, std::int64_t rotate, const Frame* parent) {
    const Facts& f = facts(e);
    if (repair_ && e.num >= 0) {
        // 0: not yet listed, 1: listed once, 2: listed again and counted.
        const auto i = static_cast<std::size_t>(e.num);
        if (i >= listed_.size()) listed_.resize(i + 1, 0);
        std::uint8_t& seen = listed_[i];
        if (seen == 0) check_parent(e, parent);
        if (seen == 1) twice_.add(e.num);
        if (seen < 2) ++seen;
    }
    const auto up = [&](std::int32_t i) {
        return i < 0 ? std::nullopt : std::optional<Box>(boxes_[static_cast<std::size_t>(i)]);
    };
    const Box box = parent ? choose_box(f.crop, up(parent->crop), f.media, up(parent->media))
                           : choose_box(f.crop, std::nullopt, f.media, std::nullopt);
    const Box media =
        choose_box(std::nullopt, std::nullopt, f.media, parent ? up(parent->media) : std::nullopt);
    doc_.pages.push_back(
        page_info(e.num, normalised(rotate), box, media, parent ? parent->resources_owner : -1));
    doc_.pages.back().own_rotate_read = true;
    doc_.pages.back().own_rotate = f.rotate;
    return true;
}

// Appends the objects a /Kids array names: its references, and bare numbers
// as some producers write them; false when it holds an inline dictionary.
// The repairing walk numbers such a dictionary instead, as an object of its
// own whose text is the dictionary's.
bool TreeWalker::read_kids(const ValueView& kids, std::int64_t cap) {
    const std::size_t begin = kids_.size();
    for (const ValueView item : kids.items()) {
        std::int64_t k = 0;
        if (item.is_dict()) {
            if (!repair_) return false;
            const TextSpan text = item.span();
            ObjEntry& d = direct_.emplace_back();
            direct_facts_.emplace_back();
            d.num = doc_.max_num + static_cast<std::int64_t>(direct_.size());
            d.in_objstm = true;
            d.text = text.buf.data() + text.from;
            d.text_len = text.size();
            k = d.num;
        } else {
            const auto ref = item.ref();
            k = ref ? ref->num : referenced_number(item.span());
        }
        if (k > 0 && static_cast<std::int64_t>(kids_.size() - begin) < cap) kids_.push_back(k);
    }
    return true;
}

TreeWalker::Enter TreeWalker::enter(const ObjEntry& e, std::int64_t inherited,
                                    const Frame* parent) {
    // The calls' walk enters a node once; the repairing walk refuses only a
    // node already on the path from the root, as other readers do, so a node
    // two parents list is read for each.
    if (e.num >= 0 && (repair_ || e.num <= doc_.max_num)) {
        auto& m = mark(e.num);
        if (m) return Enter::Broken;
        m = 1;
    }
    check_parent(e, parent);
    const std::int64_t num = e.num;
    Facts& own = facts(e);
    if (!pay(e)) return Enter::Broken;
    std::int64_t cap = kFixedKids;
    if (e.in_objstm) {
        cap = e.text_len / 4 + kFixedKids;
    } else if (e.hdr_off < e.endobj_off) {
        cap = (e.endobj_off - e.hdr_off) / 4 + kFixedKids;
    }
    const TextSpan r = dict_range(doc_, e);
    const auto no_kids = [&] {
        if (repair_ && num >= 0) mark(num) = 0;
        return Enter::NoKids;
    };
    if (r.empty()) return no_kids();
    // A node's dictionary is read whole: its /Kids array is most of it.
    (void)values_.parse(r);
    const ValueView dict = values_.root();
    const ValueView kids = dict.get("Kids");
    if (!kids.is_array()) return no_kids();
    const std::size_t begin = kids_.size();
    if (!read_kids(kids, cap)) {
        kids_.resize(begin);
        return Enter::Inline;
    }
    if (kids_.size() == begin) return no_kids();

    Frame f{
        begin, kids_.size(), begin, turn_of_value(dict.get("Rotate").span()).value_or(inherited),
        -1,    -1,           -1,    num};
    if (parent) {
        f.resources_owner = parent->resources_owner;
        f.crop = parent->crop;
        f.media = parent->media;
    }
    // The node's own /Resources only: one nested in another entry
    // ("/Extra << /Resources .. >>") is not the node's, as the writer reads it.
    if (dict.get("Resources")) f.resources_owner = num;
    if (own.crop) {
        f.crop = static_cast<std::int32_t>(boxes_.size());
        boxes_.push_back(*own.crop);
    }
    if (own.media) {
        f.media = static_cast<std::int32_t>(boxes_.size());
        boxes_.push_back(*own.media);
    }
    stack_.push_back(f);
    return Enter::Pushed;
}

Walk TreeWalker::walk(std::int64_t root) {
    const ObjEntry* e = doc_.find(root);
    if (!e) return Walk::Broken;
    const auto type = type_of(*e);
    if (!type || *type == ObjType::Other) return Walk::Broken;
    if (*type == ObjType::Page) {
        add_page(*e, 0, nullptr);
        return Walk::Ok;
    }
    visited_.assign(static_cast<std::size_t>(doc_.max_num) + 1, 0);
    switch (enter(*e, 0, nullptr)) {
        case Enter::Inline:
            return Walk::InlineAtRoot;
        case Enter::Broken:
            return Walk::Broken;
        case Enter::NoKids:
            return Walk::Ok;
        case Enter::Pushed:
            break;
    }
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        if (top.next == top.kids_end) {
            kids_.resize(top.kids_begin);
            if (repair_ && top.node >= 0) mark(top.node) = 0;
            stack_.pop_back();
            continue;
        }
        const std::int64_t k = kids_[top.next++];
        const ObjEntry* kid = find(k);
        if (!kid) {
            if (!repair_) return Walk::Broken;
            missing_.add(k);
            continue;
        }
        const auto kt = kind_of(*kid);
        if (!kt) return Walk::Broken;
        if (*kt == ObjType::Other) {
            if (!repair_) return Walk::Broken;
            missing_.add(k);
            continue;
        }
        if (*kt == ObjType::Page) {
            add_page(*kid, top.rotate, &top);
            continue;
        }
        if (repair_ && k < static_cast<std::int64_t>(visited_.size()) &&
            visited_[static_cast<std::size_t>(k)]) {
            loops_.add(k);  // broken at the repeat
            continue;
        }
        // enter() may grow the stack: hand it a copy of the parent frame.
        const Frame parent = top;
        const Enter got = enter(*kid, parent.rotate, &parent);
        if (got == Enter::Broken || got == Enter::Inline) return Walk::Broken;
    }
    return Walk::Ok;
}

void TreeWalker::finish() {
    if (!repair_) return;
    // One text per kind: the object for one, the count and the first for more.
    const auto tell = [&](const Mended& m, const std::string& one, const std::string& many) {
        if (m.count == 0) return;
        const std::string first = std::to_string(m.first);
        doc_.repairs.push_back(m.count == 1 ? one + first
                                            : std::to_string(m.count) + " " + many +
                                                  " (the first: object " + first + ")");
    };
    tell(loops_, "a loop in the page tree broken at object ", "loops in the page tree broken");
    tell(twice_, "a page listed more than once in the page tree, written as often: object ",
         "pages listed more than once in the page tree, written as often");
    tell(missing_, "a missing or unreadable object of the page tree left out: object ",
         "missing or unreadable objects of the page tree left out");
    tell(untyped_, "a page-tree object without /Type /Page or /Pages read by its /Kids: object ",
         "page-tree objects without /Type /Page or /Pages read by their /Kids");
    tell(parents_, "a /Parent naming another node than the one that lists it: object ",
         "/Parent entries naming another node than the one that lists them");
    if (direct_.empty()) return;
    std::int64_t nodes = 0;
    for (const Facts& f : direct_facts_)
        if (f.type == ObjType::Pages || (f.type == ObjType::Other && f.has_kids)) ++nodes;
    const auto pages = static_cast<std::int64_t>(direct_.size()) - nodes;
    const auto made = [&](std::int64_t n, const char* one, const char* many) {
        if (n == 1)
            doc_.repairs.push_back(std::string("a ") + one +
                                   " written inside /Kids made an object of its own");
        if (n > 1)
            doc_.repairs.push_back(std::to_string(n) + " " + many +
                                   " written inside /Kids made objects of their own");
    };
    made(pages, "page", "pages");
    made(nodes, "page-tree node", "page-tree nodes");
    // Numbered past every object of the file, found by number like them.
    for (const ObjEntry& d : direct_) {
        doc_.objs.push_back(d);
        doc_.by_num.resize(static_cast<std::size_t>(d.num) + 1, -1);
        doc_.by_num[static_cast<std::size_t>(d.num)] =
            static_cast<std::int32_t>(doc_.objs.size() - 1);
    }
    doc_.max_num = direct_.back().num;
}

// The catalog: the trailer's /Root when it names an object, else the first
// object whose body names /Catalog, else object 1.
std::int64_t choose_catalog(const PdfDoc& doc) {
    if (doc.root_num >= 0 && doc.find(doc.root_num)) return doc.root_num;
    // A file without a usable /Root is damaged, and its catalog may be too:
    // the name is looked for wherever it stands in a body, not as a /Type.
    // Body ranges of nested objects overlap: look the name up in an index of
    // its tokens rather than searching each range.
    const KeywordIndex names = KeywordIndex::of_name(doc.image(), "Catalog");
    for (const ObjEntry& e : doc.objs) {
        if (e.in_objstm) {
            if (e.text && e.text_len >= 8 &&
                find_name(Bytes(e.text, static_cast<std::size_t>(e.text_len)), 0, e.text_len,
                          "Catalog") >= 0) {
                return e.num;
            }
        } else if (e.dict_off >= 0) {
            const TextSpan r = body_range(doc, e);
            if (names.first_within(r.from, r.to, 8) >= 0) return e.num;
        }
    }
    return 1;
}

// The root of the page tree named by the catalog, or -1.
std::int64_t tree_root(const PdfDoc& doc, const ObjEntry& cat) {
    const ObjType t = obj_type(doc, cat);
    if (t == ObjType::Page || t == ObjType::Pages) return cat.num;
    ValueTree scratch;
    const std::int64_t v =
        referenced_number(own_entry_span(body_range(doc, cat), "Pages", scratch));
    return v > 0 ? v : -1;
}

void fail_no_pages_ref(std::int64_t catalog) {
    set_error(ErrorKind::damaged,
              UserWords{"damaged PDF: its catalog does not say where the pages are"},
              "catalog (obj %ld) has no /Pages reference", static_cast<long>(catalog));
}

}  // namespace

bool load_page_tree(PdfDoc& doc, WalkBudget& budget, bool repair) {
    const std::int64_t catalog = choose_catalog(doc);
    doc.catalog_num = catalog;
    const ObjEntry* cat = doc.find(catalog);
    if (!cat) {
        fail_no_pages_ref(catalog);
        return false;
    }
    const std::int64_t root = tree_root(doc, *cat);
    if (root < 0) {
        fail_no_pages_ref(catalog);
        return false;
    }
    TreeWalker walker(doc, budget, repair);
    switch (walker.walk(root)) {
        case Walk::InlineAtRoot:
            set_error(
                ErrorKind::damaged,
                UserWords{"damaged PDF: its pages are not stored as objects of their own"},
                "page tree uses inline page dictionaries in /Kids \u2014 pages must be indirect "
                "objects");
            return false;
        case Walk::Broken:
            set_error(
                ErrorKind::damaged, UserWords{"damaged PDF: its list of pages cannot be read"},
                "could not resolve the page tree (obj %ld is not a /Pages or /Page object, or tree "
                "is broken)",
                static_cast<long>(root));
            return false;
        case Walk::Ok:
            break;
    }
    walker.finish();
    if (doc.pages.empty()) {
        set_error(ErrorKind::damaged, UserWords{"the document has no pages"},
                  "document has no pages");
        return false;
    }
    return true;
}

}  // namespace vellix
