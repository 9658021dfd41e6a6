// The loader on the real corpus: page counts against qpdf, page boxes and
// rotations against the values pdfinfo printed (expected_sizes.tsv).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "base/error.h"
#include "load/classify.h"
#include "load/doc.h"
#include "support/fixture.h"

namespace {

using vellix::PdfDoc;

// Files that qpdf reads but that the loader refuses on purpose, with the
// message it gives instead.
const std::map<std::string, std::string> kRefused = {
    // Its /Kids hold page dictionaries written inline; pages must be objects.
    {"qpdf__direct-pages.pdf",
     "page tree uses inline page dictionaries in /Kids \u2014 pages must be indirect objects"},
};

// Files where qpdf counts pages differently, with the count the loader gives.
const std::map<std::string, int> kCountDiffers = {
    // The /Pages node has no /Count; qpdf trusts /Count (0), the tree's
    // /Kids hold one page.
    {"pikepdf__cyclic-toc.pdf", 1},
};

struct Expected {
    int page;
    double x0, y0, x1, y1;  // pdfinfo's CropBox (clipped to the MediaBox)
    int rotate;
};

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, sep)) out.push_back(cell);
    return out;
}

// expected_sizes.tsv: per file, the first pages' boxes as pdfinfo prints them.
std::map<std::string, std::vector<Expected>> expected_sizes() {
    std::map<std::string, std::vector<Expected>> out;
    std::ifstream in(vtest::corpus_dir() / "expected_sizes.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto c = split(line, '\t');
        if (c.size() < 11) continue;
        const auto box = split(c[10], ' ');
        if (box.size() != 4) continue;
        out[c[1]].push_back({std::stoi(c[2]), std::stod(box[0]), std::stod(box[1]),
                             std::stod(box[2]), std::stod(box[3]), std::stoi(c[5])});
    }
    return out;
}

int qpdf_pages(const std::filesystem::path& p) {
    int status = -1;
    const std::string out = vtest::run_command(
        "timeout 60 qpdf --show-npages '" + p.string() + "' 2>/dev/null", &status);
    return out.empty() ? -1 : std::atoi(out.c_str());
}

bool qpdf_reads(const vtest::CorpusRow& row) {
    const std::string v = row.get("qpdf_check");
    return v == "ok" || v == "warnings";
}

TEST(Corpus, PageCountsMatchQpdf) {
    VTEST_REQUIRE_CORPUS();
    if (vtest::run_command("command -v qpdf").empty()) GTEST_SKIP() << "qpdf is not installed";
    int checked = 0;
    for (const auto& row : vtest::corpus_manifest()) {
        if (!qpdf_reads(row)) continue;
        SCOPED_TRACE(row.file);
        const std::string path = row.path().string();
        PdfDoc doc;
        const bool ok = vellix::doc_load(path.c_str(), doc);
        if (row.get("encrypted") == "yes") {
            EXPECT_FALSE(ok);
            EXPECT_EQ(std::string(vellix::error_text()),
                      "encrypted PDFs are not supported: " + path);
            continue;
        }
        if (const auto it = kRefused.find(row.file); it != kRefused.end()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(std::string(vellix::error_text()), it->second);
            continue;
        }
        const auto differs = kCountDiffers.find(row.file);
        const int want = differs != kCountDiffers.end() ? differs->second : qpdf_pages(row.path());
        if (want == 0) {
            // Damaged beyond the page tree: qpdf finds no pages, we refuse.
            EXPECT_FALSE(ok);
            continue;
        }
        EXPECT_TRUE(ok) << vellix::error_text();
        if (!ok) continue;
        EXPECT_EQ(static_cast<int>(doc.pages.size()), want);
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

TEST(Corpus, PageBoxesMatchPdfinfo) {
    VTEST_REQUIRE_CORPUS();
    const auto expected = expected_sizes();
    int checked = 0;
    for (const auto& row : vtest::corpus_manifest()) {
        const auto want = expected.find(row.file);
        if (want == expected.end() || !qpdf_reads(row) || kRefused.count(row.file)) continue;
        SCOPED_TRACE(row.file);
        PdfDoc doc;
        if (!vellix::doc_load(row.path().string().c_str(), doc)) continue;
        for (const Expected& e : want->second) {
            SCOPED_TRACE("page " + std::to_string(e.page));
            if (static_cast<std::size_t>(e.page) > doc.pages.size()) {
                ADD_FAILURE() << "missing page";
                break;
            }
            const vellix::PageInfo& p = doc.pages[static_cast<std::size_t>(e.page - 1)];
            // pdfinfo prints two decimals.
            const double x1 = p.x0 + p.width, y1 = p.y0 + p.height;
            const bool same = std::fabs(p.x0 - e.x0) < 0.006 && std::fabs(p.y0 - e.y0) < 0.006 &&
                              std::fabs(x1 - e.x1) < 0.006 && std::fabs(y1 - e.y1) < 0.006;
            EXPECT_TRUE(same) << p.x0 << " " << p.y0 << " " << x1 << " " << y1 << " vs " << e.x0
                              << " " << e.y0 << " " << e.x1 << " " << e.y1;
            const vellix::ObjEntry* page = doc.find(p.obj_num);
            ASSERT_NE(page, nullptr);
            const std::int64_t rotate = vellix::obj_rotate_own(doc, *page).value_or(p.rotate);
            EXPECT_EQ(rotate, e.rotate);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

}  // namespace

namespace {

TEST(Corpus, EveryFileLoadsOrGivesAMessage) {
    // The damaged and refused files too, dev and perf: run under the
    // sanitizers, this is the loader's memory check on real input.
    VTEST_REQUIRE_CORPUS();
    for (const auto& row : vtest::corpus_manifest()) {
        SCOPED_TRACE(row.file);
        PdfDoc doc;
        if (vellix::doc_load(row.path().string().c_str(), doc)) {
            EXPECT_FALSE(doc.pages.empty());
            for (const auto& p : doc.pages) ASSERT_TRUE(p.width > 0 && p.height > 0);
        } else {
            EXPECT_STRNE(vellix::error_text(), "");
        }
    }
}

}  // namespace
