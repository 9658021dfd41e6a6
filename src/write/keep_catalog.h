// The input's document-level parts a kept document carries: which catalog
// entries go into the new catalog, the trailer's /Info, and which parts are
// left out and why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lex/value.h"
#include "load/doc.h"
#include "load/object_text.h"
#include "write/scale_options.h"

namespace vellix {

struct CatalogParts {
    std::int64_t catalog_num = -1;
    std::int64_t info_num = -1;  // the trailer's /Info object, or -1
    // Entries for the new catalog: key without its slash, value text.
    std::vector<std::pair<std::string, TextSpan>> entries;
    // Texts whose references must be copied.
    std::vector<TextSpan> roots;
    std::vector<std::pair<std::string, std::string>> dropped;
    // Texts made here (a /Names without its attachments) that spans point into.
    std::vector<std::unique_ptr<std::string>> made;
};

CatalogParts read_catalog_parts(const PdfDoc& doc, const ScaleOptions& options);

// Whether the input's object num belongs to a part that is never carried
// over (structure elements the kept tree does not write, article threads;
// without attachments, file attachment annotations): references to it
// become null.
// scratch is the caller's, for the lookup.
bool left_out(const PdfDoc& doc, std::int64_t num, ValueTree& scratch, bool attachments = true);

// The objects that attachment dictionaries name as their embedded files (/EF)
// and related files (/RF), anywhere in the document: what leaving the
// attachments out leaves out. Other streams a producer types
// /EmbeddedFile (form packets, say) are not attachments.
std::vector<std::int64_t> embedded_files(const PdfDoc& doc);

}  // namespace vellix
