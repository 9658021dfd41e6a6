// Fuzz target: the cross-reference chain reader on an arbitrary file image,
// then the objects read through it; whatever the chain claims, the entries
// kept point inside the file and each number is there once. Then the load of
// one page (the first byte picks which), through the chain on demand or the
// whole file: it gives that page alone or every page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "load/doc.h"
#include "load/limits.h"
#include "load/steps.h"
#include "load/xref_chain.h"

namespace {

void check_page(const vellix::PdfDoc& doc, const vellix::PageInfo& p) {
    vfuzz::check(doc.find(p.obj_num) != nullptr, "a page is an object of the document");
    vfuzz::check(p.width > 0 && p.height > 0 && p.rotate >= 0 && p.rotate < 360,
                 "a page has a box and a turn");
}

void load_one_page(const std::uint8_t* data, std::size_t size) {
    const std::size_t index = size > 0 ? data[0] % 8 : 0;
    vellix::LoadOptions options;
    options.repair_page_tree = true;
    options.one_page = index;
    vellix::PdfDoc doc;
    if (!vellix::doc_load_image(std::vector<std::uint8_t>(data, data + size), "f", doc, options))
        return;
    vfuzz::check(!doc.pages.empty(), "a load gives a page");
    if (doc.pages_in_tree) {
        vfuzz::check(doc.pages.size() == 1 && index < *doc.pages_in_tree,
                     "a load of one page holds the page asked, within the count");
    }
    check_page(doc, doc.pages.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    load_one_page(data, size);
    vellix::PdfDoc doc;
    doc.data = std::vector<std::uint8_t>(data, data + size);
    doc.len = static_cast<std::int64_t>(size);
    const auto chain = vellix::read_xref_chain(doc);
    if (!chain) return 0;
    vfuzz::check(chain->slots.size() <= size, "no more entries than the file has bytes");
    for (const auto& [num, slot] : chain->slots)
        vfuzz::check(num >= 1 && num <= vellix::kMaxObjNum && chain->at(num) == &slot,
                     "each number listed once, within the object numbers");
    vfuzz::check(chain->sections >= 1 && chain->sections <= vellix::kMaxXrefSections,
                 "a chain read has between one and the limit of sections");
    if (!vellix::objects_from_chain(doc, *chain)) {
        vfuzz::check(doc.objs.empty() && doc.arena.blocks.empty(),
                     "a chain that fails its check leaves nothing behind");
        return 0;
    }
    vfuzz::check(doc.find(doc.root_num) != nullptr, "a trusted chain's /Root resolves");
    std::vector<bool> seen(static_cast<std::size_t>(doc.max_num) + 1, false);
    for (const auto& e : doc.objs) {
        vfuzz::check(e.num >= 1 && e.num <= doc.max_num, "object numbers within 1..max_num");
        vfuzz::check(!seen[static_cast<std::size_t>(e.num)], "one entry per number");
        seen[static_cast<std::size_t>(e.num)] = true;
        vfuzz::check(e.in_objstm
                         ? e.text && e.text_len > 0
                         : e.hdr_off >= 0 && e.hdr_off < doc.len && e.endobj_off > e.hdr_off,
                     "an entry points at its text");
        vfuzz::check(
            !e.is_stream || (e.data_off >= 0 && e.data_off <= e.data_end && e.data_end <= doc.len),
            "stream data lies inside the file");
    }
    return 0;
}
