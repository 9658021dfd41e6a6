// The load of one page: the catalog, the tree's root and the nodes down the
// path to the page, each located through the chain when the walk reaches it;
// the kids before the path are passed by their /Count (a page counts one), as
// readers find a page of a long document. The page gets what the whole walk
// would give it (load/page_tree.cpp): the inherited rotation and boxes, the
// nearest node with /Resources. Whatever the whole walk would read otherwise
// or repair makes this walk give up, and the whole file is read.
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "lex/dict.h"
#include "lex/reference.h"
#include "lex/token.h"
#include "lex/value.h"
#include "load/chain_locator.h"
#include "load/classify.h"
#include "load/object_text.h"
#include "load/page_boxes.h"
#include "load/steps.h"

namespace vellix {

namespace {

constexpr std::int64_t kFixedKids = 4096;

// A /Count as a walk may trust it: digits alone (no reference, no real).
std::optional<std::int64_t> count_value(const TextSpan& v) {
    const std::string_view s = v.view();
    if (s.empty() || s.size() > 15) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// What one object of the path says of itself.
struct Facts {
    ObjType type = ObjType::Other;
    std::optional<Box> crop, media;
    std::optional<std::int64_t> count;
    TextSpan kids, rotate;   // the values of its own /Kids and /Rotate
    bool resources = false;  // it has /Resources of its own
};

// What the nodes above a page hand down.
struct Inherited {
    std::int64_t rotate = 0;
    std::int64_t resources_owner = -1;
    std::optional<Box> crop, media;
};

// The references of a /Kids array one at a time, as far as the walk needs
// them: a 20,000-page tree's root is not read past the kid the walk takes.
class KidReader {
  public:
    explicit KidReader(const TextSpan& kids) : s_(kids), pos_(kids.from + 1) {}

    // The number of the next kid; 0 after the closing bracket; -1 for what
    // the whole walk would read otherwise (an inline dictionary, a bare
    // number, anything but a reference, an array cut short).
    std::int64_t next() {
        const Token t = next_token(s_.buf, pos_, s_.to);
        if (t.kind == TokKind::ArrClose) return 0;
        if (!is_digits_token(s_.buf, t)) return -1;
        const std::int64_t end = reference_end(s_.buf, t, s_.to);
        if (end < 0) return -1;
        pos_ = end;
        return digits_value(s_.buf, t);
    }

  private:
    TextSpan s_;
    std::int64_t pos_;
};

class PathWalker {
  public:
    PathWalker(PdfDoc& doc, ChainLocator& objects) : doc_(doc), objects_(objects) {}

    bool walk(std::size_t index);

  private:
    std::optional<Facts> facts(std::int64_t num);
    std::optional<Box> box(const TextSpan& dict, const TextSpan& value);
    void add_page(std::int64_t num, const Facts& f, const Inherited* up);

    PdfDoc& doc_;
    ChainLocator& objects_;
    ValueTree values_;
};

std::optional<Box> PathWalker::box(const TextSpan& dict, const TextSpan& value) {
    // A box written as a reference to an array object: that object is
    // located first, so that the box reading finds it.
    if (const auto ref = reference_at(value)) (void)objects_.get(ref->num);
    return box_value(doc_, dict, value);
}

std::optional<Facts> PathWalker::facts(std::int64_t num) {
    const ObjEntry* e = objects_.get(num);
    if (!e) return std::nullopt;
    // The range stays put as objects are added: it lies in the image or in a
    // decoded block.
    const TextSpan dict = dict_range(doc_, *e);
    static constexpr std::string_view kKeys[] = {"Type", "CropBox", "MediaBox", "Count",
                                                 "Kids", "Rotate",  "Resources"};
    TextSpan v[std::size(kKeys)];
    own_entries(dict, kKeys, v, values_);
    Facts f;
    f.type = type_of_value(v[0].view());
    f.crop = box(dict, v[1]);
    f.media = box(dict, v[2]);
    f.count = count_value(v[3]);
    f.kids = v[4];
    f.rotate = v[5];
    f.resources = !v[6].empty();
    return f;
}

void PathWalker::add_page(std::int64_t num, const Facts& f, const Inherited* up) {
    const Box shown = up ? choose_box(f.crop, up->crop, f.media, up->media)
                         : choose_box(f.crop, std::nullopt, f.media, std::nullopt);
    const Box media =
        choose_box(std::nullopt, std::nullopt, f.media, up ? up->media : std::optional<Box>());
    doc_.pages.push_back(page_info(num, up ? ((up->rotate % 360) + 360) % 360 : 0, shown, media,
                                   up ? up->resources_owner : -1));
}

bool PathWalker::walk(std::size_t index) {
    // The catalog is the trailer's /Root, which the chain located.
    const auto cat = facts(doc_.catalog_num);
    if (!cat) return false;
    std::int64_t node = doc_.catalog_num;
    if (cat->type != ObjType::Page && cat->type != ObjType::Pages) {
        const ObjEntry* e = doc_.find(doc_.catalog_num);
        ValueTree scratch;
        node = referenced_number(own_entry_span(body_range(doc_, *e), "Pages", scratch));
        if (node <= 0) return false;
    }
    auto here = facts(node);
    if (!here) return false;
    if (here->type == ObjType::Page) {
        if (index != 0) return false;
        add_page(node, *here, nullptr);
        doc_.pages_in_tree = 1;
        return true;
    }
    auto left = static_cast<std::int64_t>(index);
    Inherited up;
    std::vector<std::int64_t> path;
    for (;;) {
        if (here->type != ObjType::Pages || !here->count || left >= *here->count) return false;
        if (std::find(path.begin(), path.end(), node) != path.end()) return false;
        path.push_back(node);
        if (path.size() == 1) doc_.pages_in_tree = static_cast<std::size_t>(*here->count);
        const ObjEntry* e = doc_.find(node);
        std::int64_t cap = kFixedKids;
        if (e->in_objstm) {
            cap = e->text_len / 4 + kFixedKids;
        } else if (e->hdr_off < e->endobj_off) {
            cap = (e->endobj_off - e->hdr_off) / 4 + kFixedKids;
        }
        // The whole walk reads a tree only as large as the object model holds.
        cap = std::min<std::int64_t>(cap, kMaxValueNodes / 4);
        const TextSpan& kids = here->kids;
        if (kids.empty() || kids.buf[static_cast<std::size_t>(kids.from)] != '[') return false;
        up.rotate = turn_of_value(here->rotate).value_or(up.rotate);
        if (here->resources) up.resources_owner = node;
        if (here->crop) up.crop = here->crop;
        if (here->media) up.media = here->media;
        KidReader listed(kids);
        bool found = false;
        for (std::int64_t read = 0;; ++read) {
            const std::int64_t k = listed.next();
            if (k <= 0 || read >= cap) break;
            auto kid = facts(k);
            if (!kid) return false;
            std::int64_t pages = 0;
            if (kid->type == ObjType::Page) {
                pages = 1;
            } else if (kid->type == ObjType::Pages && kid->count) {
                pages = *kid->count;
            } else {
                return false;
            }
            if (left >= pages) {
                left -= pages;
                continue;
            }
            if (kid->type == ObjType::Page) {
                add_page(k, *kid, &up);
                return true;
            }
            node = k;
            here = std::move(kid);
            found = true;
            break;
        }
        // The counts promised more pages than the kids hold.
        if (!found) return false;
    }
}

}  // namespace

bool load_one_page(PdfDoc& doc, const XrefChain& chain, std::size_t index) {
    ChainLocator objects(doc, chain);
    if (!objects.get(chain.root)) return false;
    doc.root_num = chain.root;
    doc.catalog_num = chain.root;
    doc.info_num = chain_info_num(chain);
    PathWalker walker(doc, objects);
    return walker.walk(index) && !objects.failed();
}

}  // namespace vellix
