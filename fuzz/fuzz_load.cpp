// Fuzz target: the loader on an arbitrary file image, and the shape of what it
// keeps; then the command's load of the same image (decrypting, repairing the
// page tree) and, for an encrypted one, the output encrypted again, which must
// load with the same password to as many pages.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "load/doc.h"
#include "write/scale_doc.h"

namespace {

// The shape every loaded document keeps.
void check_doc(const vellix::PdfDoc& doc) {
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
}

// calls_pages: the pages the calls' load found, or -1 when it failed.
void command_load(const std::uint8_t* data, std::size_t size, std::int64_t calls_pages) {
    const vellix::LoadOptions opts{.decrypt = true, .password = "fuzz", .repair_page_tree = true};
    vellix::PdfDoc doc;
    if (!vellix::doc_load_image(std::vector<std::uint8_t>(data, data + size), "fuzz", doc, opts)) {
        vfuzz::check(calls_pages < 0, "what the calls load, the command loads");
        return;
    }
    check_doc(doc);
    for (const auto& r : doc.repairs) vfuzz::check(!r.empty(), "a repair is told in words");
    if (calls_pages >= 0 && doc.repairs.empty())
        vfuzz::check(static_cast<std::int64_t>(doc.pages.size()) == calls_pages,
                     "a tree read without repairs has the calls' pages");
    if (!doc.security) return;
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
    vellix::PdfDoc doc;
    const bool ok =
        vellix::doc_load_image(std::vector<std::uint8_t>(data, data + size), "fuzz", doc);
    if (ok) check_doc(doc);
    command_load(data, size, ok ? static_cast<std::int64_t>(doc.pages.size()) : -1);
    return 0;
}
