// Resources travel with the pages: every object reachable from the pages'
// resource dictionaries is copied once, under a new number, with every
// reference inside it rewritten to the copies' numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "load/doc.h"
#include "write/bytebuf.h"

namespace vellix {

class ResourcePlan {
  public:
    // Walks, before anything is written, every page's resources and all that
    // they reach. Copies are numbered from first_num on.
    static ResourcePlan collect(const PdfDoc& doc, std::int64_t first_num);

    // " /Resources <<..>>" with references rewritten, for page index i of
    // doc.pages, or "" when the page has no usable resources.
    std::string resources_suffix(const PdfDoc& doc, std::size_t page_index) const;

    // Number of objects append_copies writes.
    std::int64_t count() const;

    // Appends every copy in number order, setting offsets[new number] to the
    // position of its header in out.
    void append_copies(const PdfDoc& doc, ByteBuf& out, std::vector<std::int64_t>& offsets) const;

  private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace vellix
