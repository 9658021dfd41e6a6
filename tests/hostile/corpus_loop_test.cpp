// The corpus loop: every corpus development file is loaded, fitted to A4 and
// its first page measured, through the exported calls. It runs in the normal
// suites and, one shard per process, under valgrind memcheck (scripts/check-extra).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile/call_check.h"
#include "support/fixture.h"

namespace {

// The parameter is the row's index: gtest prints parameters, and a plain
// number prints without touching the row's padding bytes (which valgrind
// would rightly call uninitialised).
class CorpusLoop : public testing::TestWithParam<std::size_t> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusLoop);

TEST_P(CorpusLoop, LoadScalePageSize) {
    static const std::vector<vtest::CorpusRow> rows = vtest::dev_rows();
    const vtest::CorpusRow& row = rows.at(GetParam());
    const std::string in = row.path().string();
    vtest::TempDir dir;
    const vhostile::Outcome scaled = vhostile::scale_a4(in, dir.join("out.pdf"));
    const vhostile::Outcome size = vhostile::page_size(in, 1);
    // A file that cannot be loaded fails both calls the same way.
    if (!size.ok) {
        EXPECT_EQ(scaled.text, size.text);
    }
    if (row.get("encrypted") == "yes") {
        EXPECT_TRUE(size.text.starts_with("encrypted PDFs are not supported: ")) << size.text;
    }
    if (scaled.ok) {
        EXPECT_TRUE(vhostile::page_size(dir.join("out.pdf"), 1).ok);
    }
}

INSTANTIATE_TEST_SUITE_P(Dev, CorpusLoop, testing::Range<std::size_t>(0, vtest::dev_rows().size()),
                         [](const testing::TestParamInfo<std::size_t>& i) {
                             return vtest::test_name_of(vtest::dev_rows().at(i.param).file);
                         });

TEST(CorpusLoopSetup, CorpusPresent) {
    VTEST_REQUIRE_CORPUS();
    EXPECT_FALSE(vtest::dev_rows().empty());
}

}  // namespace
