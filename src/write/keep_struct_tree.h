// A kept document's structure tree: the elements of the written pages, their
// marked content now reached through each page's form (marked-content
// references naming the form and the new page), object references to the
// kept annotations, and a parent tree that ties both the new page and its
// form to the elements of each marked-content id. Loops, shared elements and
// repeated parent-tree numbers are cut and reported.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lex/editable_value.h"
#include "load/doc.h"
#include "write/obj_cache.h"

namespace vellix {

// What the tree needs of the rest of the kept document.
struct StructTreeContext {
    // Input page object: index of the first new page showing it.
    const std::unordered_map<std::int64_t, std::size_t>* page_of = nullptr;
    // Whether the input's annotation object is kept on a new page.
    std::function<bool(std::int64_t)> annotation_kept;
    // The output's object number of new page i.
    std::function<std::int64_t(std::size_t)> page_num;
    // What a reference to the input's object becomes ("12 0 R" or "null").
    std::function<std::string(std::int64_t)> ref_text;
    // Numbers an object made by the writer (its body given later, once).
    std::function<std::int64_t(std::string)> make;
    // Maps a rectangle [x0 y0 x1 y1] of input page i onto new page i.
    std::function<void(std::size_t, EditableValue&)> map_box;
};

class StructTree {
  public:
    // Reads the tree the catalog's /StructTreeRoot holds; absent() when none.
    StructTree(ObjCache& cache, StructTreeContext context);
    ~StructTree();
    StructTree(const StructTree&) = delete;
    StructTree& operator=(const StructTree&) = delete;

    bool absent() const;

    // For the copy: -1 to copy the input's object num (an element or the
    // root, rewritten by rewrite), 0 to leave it out (an element of pages not
    // written, the old parent tree, an annotation that is not kept), or
    // nothing when it is no part of the tree.
    std::optional<std::int64_t> redirect(std::int64_t num) const;
    // Whether the element num is written.
    bool kept(std::int64_t num) const;
    // Whether rewrite writes the input's object num.
    bool owns(std::int64_t num) const;
    // Rewrites the root, an element or a layout attribute object (self its
    // object number, 0 for the catalog's direct root) for the output.
    void rewrite(std::int64_t self, EditableValue& v);

    // The new page's entries (" /StructParents 4"), and its form's.
    std::string page_entries(std::size_t i) const;
    std::string form_entries(std::size_t i) const;
    // The output number of the form new page i draws.
    void set_form(std::size_t i, std::int64_t num);

    // The damage repaired, as short texts.
    const std::vector<std::string>& repairs() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vellix
