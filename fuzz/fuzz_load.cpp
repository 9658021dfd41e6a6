// Fuzz target: the loader on an arbitrary file image, and the shape of what it
// keeps; then the command's decrypting load of the same image and, for an
// encrypted one, the output encrypted again, which must load with the same
// password to as many pages.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "load/doc.h"
#include "write/scale_doc.h"

namespace {

void decrypting_load(const std::uint8_t* data, std::size_t size) {
    const vellix::LoadOptions opts{.decrypt = true, .password = "fuzz"};
    vellix::PdfDoc doc;
    if (!vellix::doc_load_image(std::vector<std::uint8_t>(data, data + size), "fuzz", doc, opts) ||
        !doc.security)
        return;
    vfuzz::check(!doc.encrypted, "a decrypted image names no /Encrypt");
    vellix::ByteBuf out;
    const vellix::ScaleTarget a4{vellix::ScaleMode::Fit, 595.28, 841.89, 1.0};
    if (!vellix::build_output(doc, a4, vellix::ScaleOptions{}, out, std::uint64_t{1} << 28)) return;
    vellix::PdfDoc again;
    const bool ok = vellix::doc_load_image(
        std::vector<std::uint8_t>(out.data(), out.data() + out.len()), "output", again, opts);
    vfuzz::check(ok && again.security && again.pages.size() == doc.pages.size(),
                 "an encrypted output loads with the input's password, every page");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decrypting_load(data, size);
    vellix::PdfDoc doc;
    if (!vellix::doc_load_image(std::vector<std::uint8_t>(data, data + size), "fuzz", doc))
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
