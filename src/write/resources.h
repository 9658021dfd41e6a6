// Resources travel with the pages: every object reachable from the pages'
// resource dictionaries, their visible annotations' appearances and their
// transparency groups is copied once, under a new number, with every
// reference inside it rewritten to the copies' numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "load/doc.h"
#include "load/object_text.h"
#include "write/obj_cache.h"
#include "write/output_image.h"

namespace vellix {

class ObjectSink;

// What a kept document adds to the copy: further roots, whose references are
// copied after all the pages reach, and references that lead elsewhere than
// to a copy (a page to its new page, the catalog to the new one).
struct CopyHooks {
    std::vector<TextSpan> roots;
    // For the input's object number n: -1 to copy it as usual, 0 to write
    // null, else the output's object number to refer to.
    std::function<std::int64_t(std::int64_t)> redirect;
    // Whether the pages' forms draw their annotations' appearances.
    bool draw_annotations = true;
};

// Writes the body of the copy of the input's object old_num into out when it
// rewrites it (true), or leaves it to the plain copy (false).
using BodyRewriter =
    std::function<bool(std::int64_t old_num, const TextSpan& body, std::string& out)>;

class ResourcePlan {
  public:
    // Walks, before anything is written, every page's resources and all that
    // they reach. Copies are numbered from first_num on.
    static ResourcePlan collect(const PdfDoc& doc, std::int64_t first_num);
    // The same, reading through the call's cache; a kept document adds its
    // hooks.
    static ResourcePlan collect(ObjCache& cache, std::int64_t first_num,
                                const CopyHooks* hooks = nullptr);

    // What a reference to the input's object num becomes: "12 0 R" or "null".
    std::string reference(std::int64_t num) const;

    // " /Resources <<..>>" with references rewritten, for page index i of
    // doc.pages, or "" when the page has no usable resources. With
    // annotations, the names annotation_ops draws are in its /XObject.
    std::string resources_suffix(const PdfDoc& doc, std::size_t page_index,
                                 bool with_annotations = true) const;

    // The operators that draw the page's visible annotations in its own
    // coordinates ("q .. cm /Ap0 Do Q" lines joined by line feeds), or "".
    std::string annotation_ops(std::size_t page_index) const;

    // The /XObject entries those operators name (" /Ap0 12 0 R .."), for a
    // resource dictionary that does not come from resources_suffix.
    std::string annotation_xobjects(std::size_t page_index) const;

    // " /Properties <<..>>" naming the layers those operators mark, for a
    // resource dictionary that does not come from resources_suffix, or "".
    std::string annotation_properties(std::size_t page_index) const;

    // " /Group <<..>>" (or " /Group 12 0 R") for the page's transparency
    // group, or "".
    std::string group_entry(std::size_t page_index) const;

    // Entries for the new catalog: " /OCProperties <<..>>" with the copies'
    // numbers when the input's catalog has optional content, else "".
    std::string catalog_entries() const;

    // Number of objects append_copies writes.
    std::int64_t count() const;

    // Appends every copy in number order, setting offsets[new number] to the
    // position of its header in out.
    // A rewriter may write the bodies of objects that are not streams.
    void append_copies(const PdfDoc& doc, ByteBuf& out, std::vector<std::int64_t>& offsets,
                       const BodyRewriter* rewrite = nullptr) const;
    // The same through the output's object sink (which may keep stream data
    // where it lies, and encrypt each copy).
    void append_copies(const PdfDoc& doc, ObjectSink& sink,
                       const BodyRewriter* rewrite = nullptr) const;

  private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace vellix
