// Fuzz target: the cross-reference chain reader on an arbitrary file image,
// then the objects read through it; whatever the chain claims, the entries
// kept point inside the file and each number is there once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "load/doc.h"
#include "load/limits.h"
#include "load/steps.h"
#include "load/xref_chain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
