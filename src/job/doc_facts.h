// What the page report tells about a loaded document and each of its pages,
// read from the one load: boxes, rotation, shown size, paper, and counts of
// annotations, links, outline items and form fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "load/doc.h"
#include "load/page_boxes.h"
#include "write/obj_cache.h"

namespace vellix {

struct PageFacts {
    Box media, crop, trim, bleed, art;
    std::int64_t rotation = 0;             // effective, 0..359
    double width_pt = 0, height_pt = 0;    // the visible box as shown, after rotation
    const char* paper = "Custom";          // the size report's name
    const char* orientation = "portrait";  // portrait, landscape or square
    std::size_t annotations = 0, links = 0;
};

struct DocFacts {
    std::size_t pages = 0;
    std::size_t outline_items = 0;
    std::size_t fields = 0;
    bool encrypted = false;
    std::string encryption;   // "AES-256 (R6)" when encrypted
    std::string permissions;  // what /P allows: "print, copy, ..." or "none"
    // With the counts: the version the file claims ("1.7", the higher of its
    // header's and its catalog's; empty when neither is readable), and the
    // standards its metadata claims ("PDF/A-2b", empty for none; PDF/X).
    std::string version;
    std::string pdfa;
    bool pdfx = false;
};

// The visible box's size as shown, after the page's rotation.
struct ShownSize {
    std::int64_t rotation = 0;  // effective, 0..359
    double width_pt = 0, height_pt = 0;
};
ShownSize shown_size(const PdfDoc& doc, const PageInfo& page);

// Reads the facts of a document's pages, keeping what it read for the pages
// that follow: an /Annots array that many pages share is counted once.
class PageFactsReader {
  public:
    explicit PageFactsReader(const PdfDoc& doc) : cache_(doc) {}
    PageFacts facts(const PageInfo& page);

  private:
    ObjCache cache_;
    // By the array's first byte: its annotations and links.
    std::unordered_map<const std::uint8_t*, std::pair<std::size_t, std::size_t>> annot_counts_;
};
// The document's page count and encryption.
DocFacts doc_summary(const PdfDoc& doc);
// The same with the outline items and form fields counted, and the version
// and standards the file claims.
DocFacts doc_facts(const PdfDoc& doc);

}  // namespace vellix
