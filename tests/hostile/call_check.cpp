// The checks every hostile call passes through (see call_check.h).
#include "hostile/call_check.h"

#include <gtest/gtest.h>

#include <string_view>

#include "../../fuzz/output_check.h"
#include "load/doc.h"
#include "support/fixture.h"
#include "vellix.h"
#include "write/scale_doc.h"

namespace vhostile {

// Matches by prefix, because the rest of a message varies with the file name or object number. An
// empty message matches no entry, so a call that fails silently is reported too. A new error text
// needs an entry here, or the hostile tests that meet it will fail.
bool is_known_message(const std::string& msg) {
    static constexpr std::string_view kFixed[] = {
        "cannot open ",
        "empty input file: ",
        "read error on ",
        "no PDF objects found \xE2\x80\x94 not a PDF: ",
        "encrypted PDFs are not supported: ",
        "catalog (obj ",
        "out of memory",
        "page tree uses inline page dictionaries in /Kids \xE2\x80\x94 pages must be indirect "
        "objects",
        "could not resolve the page tree (obj ",
        "document has no pages",
        "page ",
        "input has no pages",
        "invalid target dimensions",
        "failed to build output",
        "cannot write ",
        "short write to ",
        "close error on ",
    };
    for (const auto f : kFixed)
        if (std::string_view(msg).starts_with(f)) return true;
    return false;
}

Outcome page_size(const std::string& in, int page) {
    const std::string before = vtest::read_file(in);
    const char* r = vellix_page_size(in.c_str(), page);
    // Copies the text into a std::string at once, so the outcome doesn't depend on what later
    // calls do with the returned pointers.
    Outcome o{r != nullptr, r ? r : vellix_last_error()};
    if (!o.ok) {
        EXPECT_TRUE(is_known_message(o.text)) << "message: '" << o.text << "'";
    }
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole binary files.
    EXPECT_TRUE(vtest::read_file(in) == before) << "page_size modified its input";
    return o;
}

// Whatever stood at out is replaced, first by the marker text and then, on success, by the scaled
// PDF, which callers may go on to measure.
Outcome scale_a4(const std::string& in, const std::string& out) {
    const std::string before = vtest::read_file(in);
    const std::string old_out = "an earlier output that a failed call must leave alone\n";
    vtest::write_file(out, old_out);
    // Braces evaluate left to right, so the scaling call has finished before its message is read;
    // plain function arguments would not promise that order.
    Outcome o{vellix_to_size(in.c_str(), out.c_str(), 0) == 1, vellix_last_error()};
    EXPECT_TRUE(vtest::read_file(in) == before) << "scaling modified its input";
    if (o.ok) {
        EXPECT_EQ(o.text, "") << "a success leaves no message";
        EXPECT_EQ(vfuzz::output_problem(vtest::read_file(out)), "");
    } else {
        EXPECT_TRUE(is_known_message(o.text)) << "message: '" << o.text << "'";
        EXPECT_TRUE(vtest::read_file(out) == old_out) << "a failed call changed the output";
    }
    // The command's kept document of the same file: built wherever the pages
    // alone are, and sound.
    vellix::PdfDoc doc;
    // A file that doesn't load has no kept document to check, and the outcome of the exported call
    // is returned as it stands.
    if (vellix::doc_load(in.c_str(), doc)) {
        vellix::ScaleOptions keep;
        keep.keep_document = true;
        keep.annotations = vellix::AnnotationMode::Live;
        vellix::ByteBuf image;
        const bool built =
            vellix::build_output(doc, {vellix::ScaleMode::Fit, 595.28, 841.89, 1}, keep, image,
                                 vellix::output_limit(static_cast<std::int64_t>(doc.data.size())));
        // The check runs one way: the kept document must build when the exported call succeeded,
        // but it may also build when that call failed.
        if (o.ok) {
            EXPECT_TRUE(built) << "the kept document fails where the pages do not";
        }
        // Soundness is checked on each image that was built, even where the exported call failed.
        if (built) {
            EXPECT_EQ(vfuzz::output_problem(image.view()), "");
        }
    }
    return o;
}

}  // namespace vhostile
