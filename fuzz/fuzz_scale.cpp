// Fuzz target: the whole scaling path in memory (load, then build the output
// image) and the soundness of every image it builds. With VELLIX_FUZZ_ROUNDTRIP
// set, also that the image loads again with one page per input page (of the A4
// box, when fitting). It stays opt-in while a copied string such as
// (see 1 0 obj) still reads back as a second object 1 (the object scan finds
// headers inside strings on purpose).
// The first byte picks fitting to A4 or scaling by a percentage; an odd
// length classic or compact output (every seed starts with "%PDF", but
// lengths differ and mutations change them); the last byte (bit 1, set for most
// files' final line feed or "F") the command's kept document (live
// annotations, destinations, outlines, forms, the catalog's parts), loaded
// as the command loads (damaged page trees repaired, an encrypted file opened
// with the empty password and written encrypted again, each object as it is
// written), instead of the calls' pages only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "load/doc.h"
#include "output_check.h"
#include "roundtrip_check.h"
#include "write/scale_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The kept document is the command's: its load repairs the page tree.
    const bool keep = size > 0 && (data[size - 1] & 2);
    vellix::LoadOptions load;
    load.repair_page_tree = keep;
    load.decrypt = keep;
    vellix::PdfDoc doc;
    if (!vellix::doc_load_image(std::vector<std::uint8_t>(data, data + size), "fuzz", doc, load))
        return 0;
    vellix::ScaleTarget target{vellix::ScaleMode::Fit, 595.28, 841.89, 1.0};
    if (size > 0 && (data[0] & 1)) target = {vellix::ScaleMode::Percent, 0, 0, 0.37};
    vellix::ScaleOptions options;
    options.compact = (size & 1) != 0;
    vellix::KeepReport report;
    if (keep) {
        options.keep_document = true;
        options.annotations = vellix::AnnotationMode::Live;
        options.report = &report;
    }
    vellix::ByteBuf out;
    // A bound well below the fuzzer's memory limit; the real one is tested apart.
    if (vellix::build_output(doc, target, options, out, std::uint64_t{256} << 20)) {
        const bool encrypted = doc.security != nullptr;
        const std::string problem = options.compact
                                        ? vfuzz::compact_output_problem(out.view(), encrypted)
                                        : vfuzz::output_problem(out.view(), encrypted);
        vfuzz::check(problem.empty(), "a built image is sound");
        if (encrypted) {
            // It opens with the password the input opened with, every page there.
            vellix::PdfDoc again;
            vellix::LoadOptions reload;
            reload.decrypt = true;
            reload.repair_page_tree = true;
            const std::string_view v = out.view();
            vfuzz::check(vellix::doc_load_image(std::vector<std::uint8_t>(v.begin(), v.end()),
                                                "again", again, reload) &&
                             again.pages.size() == doc.pages.size(),
                         "an encrypted output opens with its input's password");
        }
        static const bool roundtrip = std::getenv("VELLIX_FUZZ_ROUNDTRIP") != nullptr;
        if (roundtrip) vfuzz::check_roundtrip(doc, target, out);
    }
    return 0;
}
