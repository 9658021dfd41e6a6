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

// Text copied from an object without an endobj of its own must not carry the
// next object's header into the output: the output loads again, with its pages.
TEST(FoundFaults, OutputOfDamagedInputLoadsAgain) {
    vtest::TempDir dir;
    const auto saved = std::filesystem::path(VELLIX_SOURCE_DIR) / "fuzz" / "regressions" / "scale";
    for (const char* name : {"unclosed-resources-swallow-next-object.pdf",
                             "unclosed-copied-object-swallows-next-object.pdf"}) {
        SCOPED_TRACE(name);
        const std::string out = dir.join("out.pdf");
        ASSERT_TRUE(vhostile::scale_a4((saved / name).string(), out).ok);
        EXPECT_EQ(vhostile::page_size(out, 1).text,
                  R"({"width_pt":595.2800,"height_pt":841.8900,"page":1,"size":"A4"})");
    }
}

// The same for a value that closes but holds the keyword obj: a dictionary
// cannot, so the value counts as running into the next object and is not
// copied; otherwise a header for object 1 would land in the output.
TEST(FoundFaults, ValueHoldingAnObjectHeaderIsNotCopied) {
    vtest::TempDir dir;
    const auto in = std::filesystem::path(VELLIX_SOURCE_DIR) / "fuzz" / "regressions" / "scale" /
                    "closed-resources-hold-object-header.pdf";
    const std::string out = dir.join("out.pdf");
    ASSERT_TRUE(vhostile::scale_a4(in.string(), out).ok);
    EXPECT_EQ(vhostile::page_size(out, 1).text,
              R"({"width_pt":595.2800,"height_pt":841.8900,"page":1,"size":"A4"})");
}

// A valid file whose resource object holds the text "1 0 obj" in a string:
// the output is valid too (qpdf finds no fault), but the copied string stands
// after the output's catalog, and the object scan, which finds headers inside
// strings too, takes it for a later object 1. The output must read back.
TEST(FoundFaults, DISABLED_StringHoldingAnObjectHeaderReadsBack) {
    vtest::TempDir dir;
    const auto in = std::filesystem::path(VELLIX_SOURCE_DIR) / "fuzz" / "regressions" / "scale" /
                    "string-holds-object-header.pdf";
    const std::string out = dir.join("out.pdf");
    ASSERT_TRUE(vhostile::scale_a4(in.string(), out).ok);
    EXPECT_EQ(vhostile::page_size(out, 1).text,
              R"({"width_pt":595.2800,"height_pt":841.8900,"page":1,"size":"A4"})");
}

}  // namespace
