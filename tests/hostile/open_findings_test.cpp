// Faults found by the hostile tests and the fuzzers that are not mended yet,
// each stating the sound behaviour. They are disabled so that the suites stay
// green meanwhile; run them with --gtest_also_run_disabled_tests, and drop the
// DISABLED_ prefix once the fault is mended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hostile/call_check.h"
#include "hostile/hostile_pdfs.h"
#include "support/fixture.h"

namespace {

// A page whose joined content passes what the output may hold must fail the
// call, not lose the content past the first GiB and report success.
TEST(OpenFindings, PageContentPastTheLimitFailsTheCall) {
    vtest::TempDir dir;
    const std::string in =
        dir.file("in.pdf", vhostile::contents_array_bomb(2100, std::uint64_t{1} << 20));
    const vhostile::Outcome scaled = vhostile::scale_a4(in, dir.join("out.pdf"));
    EXPECT_FALSE(scaled.ok);
    EXPECT_EQ(scaled.text, "failed to build output");
}

// Text copied from an object without an endobj of its own must not carry the
// next object's header into the output: the output loads again, with its pages.
TEST(OpenFindings, OutputOfDamagedInputLoadsAgain) {
    vtest::TempDir dir;
    const auto findings = std::filesystem::path(VELLIX_SOURCE_DIR) / "fuzz" / "findings";
    for (const auto& f : std::filesystem::directory_iterator(findings)) {
        SCOPED_TRACE(f.path().filename().string());
        const std::string out = dir.join("out.pdf");
        ASSERT_TRUE(vhostile::scale_a4(f.path().string(), out).ok);
        EXPECT_EQ(vhostile::page_size(out, 1).text,
                  R"({"width_pt":595.2800,"height_pt":841.8900,"page":1,"size":"A4"})");
    }
}

}  // namespace
