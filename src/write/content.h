// Gathering a page's drawing instructions into the data of its form.
#pragma once

#include <string>

#include "load/doc.h"
#include "write/bytebuf.h"

namespace vellix {

struct PageContent {
    // The form's data: into the file image (a stream used as stored) or into
    // the scratch buffer; empty when the page's contents cannot be read.
    Bytes data;
    // Entries the form dictionary must carry for data kept encoded, such as
    // " /Filter /DCTDecode /DecodeParms << .. >>"; empty for decoded data.
    std::string filter_entries;
};

// Never fails: unreadable contents give empty data. scratch must be empty.
PageContent gather_page_content(const PdfDoc& doc, const ObjEntry& page, ByteBuf& scratch);

}  // namespace vellix
