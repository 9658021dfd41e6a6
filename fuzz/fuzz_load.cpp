// Fuzz target: the loader on an arbitrary file image, and the shape of what it keeps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "load/doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vellix::PdfDoc doc;
    if (vellix::doc_load_image(std::vector<std::uint8_t>(data, data + size), "fuzz", doc) != 0)
        return 0;
    const std::int64_t len = doc.len;
    vfuzz::check(!doc.pages.empty(), "a loaded document has pages");
    for (const auto& e : doc.objs) {
        vfuzz::check(e.num >= 1 && e.num <= doc.max_num, "object numbers within 1..max_num");
        vfuzz::check(e.in_objstm ? e.text && e.text_len > 0 : e.hdr_off >= 0 && e.hdr_off < len,
                     "an entry points at its text");
        vfuzz::check(
            !e.is_stream || (e.data_off >= 0 && e.data_off <= e.data_end && e.data_end <= len),
            "stream data lies inside the file");
    }
    for (const auto& p : doc.pages) {
        vfuzz::check(doc.find(p.obj_num) != nullptr, "every page has its object");
        vfuzz::check(p.width > 0 && p.height > 0 && p.rotate >= 0 && p.rotate < 360, "page box");
    }
    return 0;
}
