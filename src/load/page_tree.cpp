// The catalog and the page tree: choose the catalog, find the tree's root,
// and walk it depth-first into the page list with inherited rotation, boxes
// and resources. The walk keeps its own stack, so a tree a million levels
// deep costs memory, not the call stack.
#include <optional>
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
};

class TreeWalker {
  public:
    TreeWalker(PdfDoc& doc, WalkBudget& budget)
        : doc_(doc), budget_(budget), fact_slot_(doc.objs.size(), -1) {
        // At most one record per object: reserved room is only touched as
        // records are made, and the records never move.
        facts_.reserve(doc.objs.size());
    }

    Walk walk(std::int64_t root);

  private:
    struct Frame {
        std::size_t kids_begin, kids_end, next;
        std::int64_t rotate;           // effective rotation, not normalised
        std::int64_t resources_owner;  // nearest node with /Resources, or -1
        std::int32_t crop, media;      // nearest ancestor boxes in boxes_, or -1
    };
    enum class Enter { Pushed, NoKids, Broken, Inline };

    // The facts of an object, made when first asked for: only objects of
    // the tree get a record.
    Facts& facts(const ObjEntry& e) {
        auto& slot = fact_slot_[static_cast<std::size_t>(&e - doc_.objs.data())];
        if (slot < 0) {
            slot = static_cast<std::int32_t>(facts_.size());
            facts_.emplace_back();
        }
        return facts_[static_cast<std::size_t>(slot)];
    }
    // Reading an object's dictionary costs its length from the budget.
    bool pay(const ObjEntry& e) {
        const TextSpan r = dict_range(doc_, e);
        return r.empty() || budget_.take(r.size());
    }
    // The object's type and boxes: every object of the tree is classified,
    // and a page's dictionary is parsed once for all three.
    std::optional<ObjType> type_of(const ObjEntry& e);
    bool add_page(const ObjEntry& e, std::int64_t rotate, const Frame* parent);
    Enter enter(const ObjEntry& e, std::int64_t inherited, const Frame* parent);
    bool read_kids(const ValueView& kids, std::int64_t cap);

    PdfDoc& doc_;
    WalkBudget& budget_;
    std::vector<std::int32_t> fact_slot_;  // per entry of objs: index in facts_, or -1
    std::vector<Facts> facts_;
    std::vector<std::uint8_t> visited_;
    std::vector<std::int64_t> kids_;  // the kid lists of every node on the stack
    std::vector<Frame> stack_;
    std::vector<Box> boxes_;  // ancestors' usable boxes, referenced by frames
    ValueTree values_;        // one object's dictionary at a time
};

std::int64_t normalised(std::int64_t r) {
    return ((r % 360) + 360) % 360;
}

std::optional<ObjType> TreeWalker::type_of(const ObjEntry& e) {
    Facts& f = facts(e);
    if (!f.type) {
        if (!pay(e)) return std::nullopt;
        const TextSpan r = dict_range(doc_, e);
        static constexpr std::string_view kKeys[] = {"Type", "CropBox", "MediaBox"};
        TextSpan v[std::size(kKeys)];
        own_entries(r, kKeys, v, values_);
        f.type = type_of_value(v[0].view());
        f.crop = box_value(doc_, r, v[1]);
        f.media = box_value(doc_, r, v[2]);
    }
    return f.type;
}

bool TreeWalker::add_page(const ObjEntry& e, std::int64_t rotate, const Frame* parent) {
    const Facts& f = facts(e);
    const auto up = [&](std::int32_t i) {
        return i < 0 ? std::nullopt : std::optional<Box>(boxes_[static_cast<std::size_t>(i)]);
    };
    const Box box = parent ? choose_box(f.crop, up(parent->crop), f.media, up(parent->media))
                           : choose_box(f.crop, std::nullopt, f.media, std::nullopt);
    PageInfo p;
    p.obj_num = e.num;
    p.rotate = normalised(rotate);
    p.x0 = box.x0;
    p.y0 = box.y0;
    p.width = box.width;
    p.height = box.height;
    const Box media =
        choose_box(std::nullopt, std::nullopt, f.media, parent ? up(parent->media) : std::nullopt);
    p.media_x0 = media.x0;
    p.media_y0 = media.y0;
    p.media_width = media.width;
    p.media_height = media.height;
    p.resources_owner = parent ? parent->resources_owner : -1;
    doc_.pages.push_back(p);
    return true;
}

// Appends the objects a /Kids array names: its references, and bare numbers
// as some producers write them; false when it holds an inline dictionary.
bool TreeWalker::read_kids(const ValueView& kids, std::int64_t cap) {
    const std::size_t begin = kids_.size();
    for (const ValueView item : kids.items()) {
        if (item.is_dict()) return false;
        const auto ref = item.ref();
        const std::int64_t k = ref ? ref->num : referenced_number(item.span());
        if (k > 0 && static_cast<std::int64_t>(kids_.size() - begin) < cap) kids_.push_back(k);
    }
    return true;
}

TreeWalker::Enter TreeWalker::enter(const ObjEntry& e, std::int64_t inherited,
                                    const Frame* parent) {
    if (e.num >= 0 && e.num <= doc_.max_num) {
        auto& mark = visited_[static_cast<std::size_t>(e.num)];
        if (mark) return Enter::Broken;
        mark = 1;
    }
    if (!pay(e)) return Enter::Broken;
    std::int64_t cap = kFixedKids;
    if (e.in_objstm) {
        cap = e.text_len / 4 + kFixedKids;
    } else if (e.hdr_off < e.endobj_off) {
        cap = (e.endobj_off - e.hdr_off) / 4 + kFixedKids;
    }
    const TextSpan r = dict_range(doc_, e);
    if (r.empty()) return Enter::NoKids;
    // A node's dictionary is read whole: its /Kids array is most of it.
    (void)values_.parse(r);
    const ValueView dict = values_.root();
    const ValueView kids = dict.get("Kids");
    if (!kids.is_array()) return Enter::NoKids;
    const std::size_t begin = kids_.size();
    if (!read_kids(kids, cap)) {
        kids_.resize(begin);
        return Enter::Inline;
    }
    if (kids_.size() == begin) return Enter::NoKids;

    Frame f{
        begin, kids_.size(), begin, turn_of_value(dict.get("Rotate").span()).value_or(inherited),
        -1,    -1,           -1};
    if (parent) {
        f.resources_owner = parent->resources_owner;
        f.crop = parent->crop;
        f.media = parent->media;
    }
    // The node's own /Resources only: one nested in another entry
    // ("/Extra << /Resources .. >>") is not the node's, as the writer reads it.
    if (dict.get("Resources")) f.resources_owner = e.num;
    const Facts& boxes = facts(e);
    if (boxes.crop) {
        f.crop = static_cast<std::int32_t>(boxes_.size());
        boxes_.push_back(*boxes.crop);
    }
    if (boxes.media) {
        f.media = static_cast<std::int32_t>(boxes_.size());
        boxes_.push_back(*boxes.media);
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
            stack_.pop_back();
            continue;
        }
        const std::int64_t k = kids_[top.next++];
        const ObjEntry* kid = doc_.find(k);
        if (!kid) return Walk::Broken;
        const auto kt = type_of(*kid);
        if (!kt || *kt == ObjType::Other) return Walk::Broken;
        if (*kt == ObjType::Page) {
            add_page(*kid, top.rotate, &top);
            continue;
        }
        // enter() may grow the stack: hand it a copy of the parent frame.
        const Frame parent = top;
        const Enter got = enter(*kid, parent.rotate, &parent);
        if (got == Enter::Broken || got == Enter::Inline) return Walk::Broken;
    }
    return Walk::Ok;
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

bool load_page_tree(PdfDoc& doc, WalkBudget& budget) {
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
    TreeWalker walker(doc, budget);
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
    if (doc.pages.empty()) {
        set_error(ErrorKind::damaged, UserWords{"the document has no pages"},
                  "document has no pages");
        return false;
    }
    return true;
}

}  // namespace vellix
