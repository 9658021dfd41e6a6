// Resources travel with the pages: every object reachable from the pages'
// resource dictionaries, their visible annotations' appearances and their
// transparency groups is copied once, under a new number, with every
// reference inside it rewritten to the copies' numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "load/doc.h"
#include "write/obj_cache.h"
#include "write/output_image.h"

namespace vellix {

class ResourcePlan {
  public:
    // Walks, before anything is written, every page's resources and all that
    // they reach. Copies are numbered from first_num on.
    static ResourcePlan collect(const PdfDoc& doc, std::int64_t first_num);
    // The same, reading through the call's cache.
    static ResourcePlan collect(ObjCache& cache, std::int64_t first_num);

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

    // " /Group <<..>>" (or " /Group 12 0 R") for the page's transparency
    // group, or "".
    std::string group_entry(std::size_t page_index) const;

    // Number of objects append_copies writes.
    std::int64_t count() const;

    // Appends every copy in number order, setting offsets[new number] to the
    // position of its header in out.
    void append_copies(const PdfDoc& doc, ByteBuf& out, std::vector<std::int64_t>& offsets) const;
    // The same into an output that may keep stream data where it lies.
    void append_copies(const PdfDoc& doc, OutputImage& out,
                       std::vector<std::int64_t>& offsets) const;

  private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace vellix
