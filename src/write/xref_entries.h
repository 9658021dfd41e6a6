// The entries of a cross-reference stream: read from one the writer made,
// and encoded again for a rebuilt one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "load/doc.h"

namespace vellix {

// One row of a cross-reference stream as the file stores it: its three fields.
// (The writer's own entries, by kind, are XrefEntry in xref_stream.h.)
struct XrefRow {
    int type = 0;         // 0 free, 1 in the file, 2 in an object stream
    std::int64_t f2 = 0;  // offset, or the object stream's number
    std::int64_t f3 = 0;  // generation, or the index in the object stream
};

// Entries by object number of the cross-reference stream object num in doc
// (its /W, /Index and Flate data with or without the PNG predictors). False
// when it cannot be read.
[[nodiscard]] bool read_xref_entries(const PdfDoc& doc, std::int64_t num,
                                     std::vector<XrefRow>& out);

// The data of a stream with /W [1 8 4] holding entries 0 to size - 1.
std::string encode_xref_entries(const std::vector<XrefRow>& entries);

}  // namespace vellix
