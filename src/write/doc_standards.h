// What an input says of itself that its output must keep true: its version,
// its permanent identifier, and the standards its metadata claims (PDF/A,
// PDF/X), with the metadata rewritten without a claim that cannot hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/matrix.h"
#include "load/doc.h"
#include "load/page_boxes.h"
#include "write/obj_cache.h"

namespace vellix {

struct DocStandards {
    // The higher of the header's version and the catalog's /Version, as
    // major * 10 + minor (14 for 1.4, 20 for 2.0); 0 when neither is readable.
    int version = 0;
    bool catalog_version = false;  // the catalog names a /Version of its own
    // The first string of the newest trailer's /ID, when there is one.
    std::optional<std::vector<std::uint8_t>> id0;
    int pdfa_part = 0;               // the XMP's pdfaid:part, 0 for none
    char pdfa_conformance = 0;       // its pdfaid:conformance level (A, B, U), 0 for none
    bool pdfx = false;               // the XMP's pdfxid, or /GTS_PDFXVersion in /Info
    std::int64_t metadata_num = -1;  // the catalog's /Metadata stream
    std::int64_t info_num = -1;      // the newest trailer's /Info
    std::string xmp;                 // the metadata's decoded text, when it claims a standard
};

DocStandards read_doc_standards(const PdfDoc& doc);

// "1.4", "2.0".
std::string version_text(int version);

// The XMP packet without the properties of the namespaces whose prefixes
// are given ("pdfaid", "pdfxid"): elements and attributes both.
std::string xmp_without(std::string_view xmp, const std::vector<std::string_view>& prefixes);

// The XMP packet with every value of the property qname ("pdfaid:conformance")
// replaced by value.
std::string xmp_with_value(std::string_view xmp, std::string_view qname, std::string_view value);

// The page's own /TrimBox, /BleedBox and /ArtBox mapped through m (input page
// space to new page space) and clipped to the placed box (placed, mapped the
// same way), as " /TrimBox [..] .."; with need_trim a page that has neither
// a trim box nor an art box gets the placed box as its trim box.
// The page dictionary is read through the writer's cache, which has it parsed.
std::string mapped_page_boxes(ObjCache& cache, const ObjEntry& page, const Box& placed,
                              const Matrix& m, bool need_trim);

}  // namespace vellix
