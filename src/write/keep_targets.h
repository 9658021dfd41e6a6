// Where the destinations and actions a kept document carries lead, and what
// goes with a page that is not written: the links, outline items, names and
// form fields that lead only to such pages. Each object is read once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lex/editable_value.h"
#include "load/doc.h"
#include "write/keep_geometry.h"

namespace vellix {

class KeptTargets {
  public:
    // page_of maps the input's page objects written to their new index;
    // geometry holds each new page's placement. Both outlive this.
    KeptTargets(const PdfDoc& d, bool page_selection,
                const std::unordered_map<std::int64_t, std::size_t>& page_of,
                const std::vector<std::optional<PageGeometry>>& geometry)
        : doc(d), page_selection_(page_selection), page_of_(page_of), geometry_(geometry) {}

    const PdfDoc& doc;

    // Where a destination, a destination dictionary or a GoTo action (or a
    // reference to one, or a name of one) leads: to a page written, to a
    // page of the input that is not written, or to no page at all.
    enum class Target : std::uint8_t { Written, PageLeftOut, NoPage };
    // Objects that are destinations or actions, by where they lead.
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
    std::optional<EditableValue> object_value(std::int64_t num) const;

    static std::optional<std::int64_t> ref_of(const EditableValue* v) {
        if (!v || !v->is(ValueKind::Ref)) return std::nullopt;
        return v->ref;
    }

    // Named destinations that lead to a page not written: "(bytes" for a
    // string of the name tree, "/name" for a key of the /Dests dictionary.
    std::unordered_map<std::string, Target> dead_names;
    static std::optional<std::string> name_key(const EditableValue& v);
    void find_dead_names(const EditableValue& names_dests, const EditableValue* dests);

    void prune_outline(std::int64_t root);
    void prune_fields(const EditableValue& acroform,
                      const std::unordered_map<std::int64_t, std::size_t>& annot_of);
    void apply_outline_links(EditableValue& item, std::int64_t self) const;

    Target target_of(const EditableValue& v, int depth = 0);

    // Whether v leads to no page the output has.
    bool leads_off(const EditableValue& v) { return target_of(v) != Target::Written; }

    Target target_of_object(std::int64_t num, int depth = 0);

    bool dead_object(std::int64_t num) { return target_of_object(num) != Target::Written; }

    // In a selection of pages, an outline item or a link goes when its
    // destination or action leads to a page left out. One whose destination
    // names no page of the document (nothing, or a page outside its page
    // tree) stays, without it, as readers showed it in the input.
    bool leads_to_page_left_out(const EditableValue& holder);

  private:
    bool page_selection_;
    const std::unordered_map<std::int64_t, std::size_t>& page_of_;
    const std::vector<std::optional<PageGeometry>>& geometry_;
};

}  // namespace vellix
