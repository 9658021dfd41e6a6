// Gathering a page's drawing instructions into the data of its form.
#pragma once

#include <string>

#include "base/bytebuf.h"
#include "load/doc.h"

namespace vellix {

struct PageContent {
    // The form's data: into the file image (a stream used as stored) or into
    // the scratch buffer; empty when the page's contents cannot be read.
    Bytes data;
    // Entries the form dictionary must carry for data kept encoded, such as
    // " /Filter /DCTDecode /DecodeParms << .. >>"; empty for decoded data.
    std::string filter_entries;
    // True when the joined streams would pass what one page may gather: data
    // is then incomplete and must not be written as the page's drawing.
    bool cut = false;
};

// Unreadable contents give empty data; content too large to gather sets cut
// (or fails scratch). scratch must be empty.
PageContent gather_page_content(const PdfDoc& doc, const ObjEntry& page, ByteBuf& scratch);

}  // namespace vellix
