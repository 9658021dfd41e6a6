// Building the scaled PDF and writing it to its path.
#pragma once

#include "load/doc.h"
#include "write/bytebuf.h"
#include "write/placement.h"

namespace vellix {

// Builds the whole output file in out. False with the error text set on failure.
bool build_output(const PdfDoc& doc, const ScaleTarget& target, ByteBuf& out);

// Builds the output and replaces out_path with it atomically. 1 on success
// (error text emptied), 0 on failure (message set; out_path untouched).
int scale_doc(const PdfDoc& doc, const char* out_path, const ScaleTarget& target);

}  // namespace vellix
