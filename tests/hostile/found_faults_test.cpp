// Faults the hostile tests and the fuzzers found, each stating the sound
// behaviour. A test still named DISABLED_ states a fault not mended yet (run
// it with --gtest_also_run_disabled_tests); drop the prefix once it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hostile/call_check.h"
#include "hostile/hostile_pdfs.h"
#include "support/fixture.h"

namespace {

// A page whose joined content passes what the output may hold must fail the
// call, not lose the content past the first GiB and report success.
TEST(FoundFaults, PageContentPastTheLimitFailsTheCall) {
    vtest::TempDir dir;
    const std::string in =
        dir.file("in.pdf", vhostile::contents_array_bomb(2100, std::uint64_t{1} << 20));
    const vhostile::Outcome scaled = vhostile::scale_a4(in, dir.join("out.pdf"));
    EXPECT_FALSE(scaled.ok);
    EXPECT_EQ(scaled.text, "failed to build output");
}

// Inputs the fuzzers saved, each once a fault in the output: scaled to A4,
// the output must load again and report the A4 page.
TEST(FoundFaults, OutputOfSavedInputLoadsAgain) {
    struct Case {
        const char* file;
        const char* fault;
    };
    const Case cases[] = {
        // Text copied from an object without an endobj of its own must not
        // carry the next object's header into the output.
        {"unclosed-resources-swallow-next-object.pdf", "an unclosed value took the next header"},
        {"unclosed-copied-object-swallows-next-object.pdf",
         "an unclosed copy took the next header"},
        // A value that closes but holds the keyword obj: a dictionary cannot,
        // so it counts as running into the next object and is not copied.
        {"closed-resources-hold-object-header.pdf", "a closed value held a header"},
        // A valid file whose resource holds the text "1 0 obj" in a string:
        // the copied string, after the output's catalog, is no later object 1.
        {"string-holds-object-header.pdf", "a string's header text was taken for an object"},
    };
    vtest::TempDir dir;
    const auto saved = std::filesystem::path(VELLIX_SOURCE_DIR) / "fuzz" / "regressions" / "scale";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " (" + c.fault + ")");
        const std::string out = dir.join("out.pdf");
        ASSERT_TRUE(vhostile::scale_a4((saved / c.file).string(), out).ok);
        EXPECT_EQ(vhostile::page_size(out, 1).text,
                  R"({"width_pt":595.2800,"height_pt":841.8900,"page":1,"size":"A4"})");
    }
}

// A valid file (qpdf finds no fault) whose font and annotation hold the
// text of a header in a string, after the catalog it would replace: the
// input loads, and so does the output of it, both with the page's size.
TEST(FoundFaults, ValidInputWithHeaderTextInStringsLoads) {
    vtest::TempDir dir;
    const std::string in = dir.file(
        "in.pdf", vtest::make_pdf({
                      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                      {3,
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
                       "/Resources << /Font << /F1 4 0 R >> >> /Annots [5 0 R] >>"},
                      {4,
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                       "/Comment (copied from 1 0 obj \\(and 2 0 obj\\)) >>"},
                      {5,
                       "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] "
                       "/Contents (see 3 0 obj << /Type /Page >>) >>"},
                      {6, vtest::stream("", "BT /F1 12 Tf 72 700 Td (1 0 obj) Tj ET")},
                  }));
    if (!vtest::run_command("command -v qpdf").empty()) {
        int status = 0;
        vtest::run_command("timeout 30 qpdf --check '" + in + "' >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0) << "qpdf --check";
    }
    const std::string letter = R"({"width_pt":612,"height_pt":792,"page":1,"size":"Letter"})";
    EXPECT_EQ(vhostile::page_size(in, 1).text, letter);
    const std::string out = dir.join("out.pdf");
    ASSERT_TRUE(vhostile::scale_a4(in, out).ok);
    EXPECT_EQ(vhostile::page_size(out, 1).text,
              R"({"width_pt":595.2800,"height_pt":841.8900,"page":1,"size":"A4"})");
}

}  // namespace
