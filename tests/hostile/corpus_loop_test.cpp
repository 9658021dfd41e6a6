// The corpus loop: every corpus development file is loaded, fitted to A4 and
// its first page measured, through the exported calls. It runs in the normal
// suites and, one shard per process, under valgrind memcheck (scripts/check-extra).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile/call_check.h"
#include "support/fixture.h"

namespace {

std::vector<vtest::CorpusRow> dev_rows() {
    std::vector<vtest::CorpusRow> rows;
    for (auto& r : vtest::corpus_manifest())
        if (r.set == "dev") rows.push_back(std::move(r));
    return rows;
}

class CorpusLoop : public testing::TestWithParam<vtest::CorpusRow> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusLoop);

TEST_P(CorpusLoop, LoadScalePageSize) {
    const vtest::CorpusRow& row = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Dev, CorpusLoop, testing::ValuesIn(dev_rows()),
                         [](const testing::TestParamInfo<vtest::CorpusRow>& i) {
                             std::string name;
                             for (const char c : i.param.file)
                                 name += (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                                                 (c >= 'a' && c <= 'z')
                                             ? c
                                             : '_';
                             return name;
                         });

TEST(CorpusLoopSetup, CorpusPresent) {
    VTEST_REQUIRE_CORPUS();
    EXPECT_FALSE(dev_rows().empty());
}

}  // namespace
