// The load of one page: through a chain that checks out it reads only the
// path to the page and gives that page exactly as the whole load does; any
// doubt on the way (a wrong /Count, a loop, an entry off its header) and the
// whole file is read, with the same answer and the same repairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load/page_rotation.h"
#include "load_support.h"
#include "support/fixture.h"

namespace {

using vellix::LoadOptions;
using vellix::PageInfo;
using vellix::PdfDoc;

LoadOptions repairing(std::optional<std::size_t> one_page = std::nullopt) {
    LoadOptions o;
    o.repair_page_tree = true;
    o.one_page = one_page;
    return o;
}

struct Loads {
    PdfDoc whole, one;
    bool whole_ok = false, one_ok = false;
};

Loads load_both(const std::string& pdf, std::size_t index) {
    Loads l;
    l.whole_ok = vellix::doc_load_image(ltest::bytes_of(pdf), "t.pdf", l.whole, repairing());
    l.one_ok = vellix::doc_load_image(ltest::bytes_of(pdf), "t.pdf", l.one, repairing(index));
    return l;
}

// What the size report reads of a page, as one line.
std::string page_text(const PdfDoc& doc, const PageInfo& p) {
    char s[256];
    std::snprintf(s, sizeof s,
                  "obj %lld rot %lld eff %lld box %g %g %g %g media %g %g %g %g res %lld",
                  static_cast<long long>(p.obj_num), static_cast<long long>(p.rotate),
                  static_cast<long long>(vellix::effective_rotation(doc, doc.find(p.obj_num), p)),
                  p.x0, p.y0, p.width, p.height, p.media_x0, p.media_y0, p.media_width,
                  p.media_height, static_cast<long long>(p.resources_owner));
    return s;
}

// The page at index of a load, whichever way it was made; "" when absent.
std::string page_of(const PdfDoc& doc, std::size_t index) {
    if (doc.pages_in_tree) return doc.pages.size() == 1 ? page_text(doc, doc.pages[0]) : "";
    return index < doc.pages.size() ? page_text(doc, doc.pages[index]) : "";
}

std::size_t count_of(const PdfDoc& doc) {
    return doc.pages_in_tree.value_or(doc.pages.size());
}

// The file's objects in order, the page tree as given; a classic table.
std::string tree_pdf(const std::vector<vtest::Obj>& objs) {
    return vtest::make_pdf(objs);
}

struct Case {
    const char* name;
    std::string pdf;
    std::vector<std::size_t> pages;  // the indexes asked for
    bool read_alone;                 // the load of one page stands on its own
};

std::vector<Case> cases() {
    const std::string cat = "<< /Type /Catalog /Pages 2 0 R >>";
    std::vector<Case> out;
    // A tree three levels deep: rotation, boxes and resources inherited, a
    // box written as a reference, kids of both kinds side by side.
    out.push_back({"nested and inherited",
                   tree_pdf({{1, cat},
                             {2,
                              "<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R] /Count 5 /Rotate 90 "
                              "/MediaBox [0 0 600 800] /Resources << >> >>"},
                             {3, "<< /Type /Page /Parent 2 0 R >>"},
                             {4,
                              "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R 7 0 R] /Count 3 "
                              "/CropBox 8 0 R /Rotate 180 >>"},
                             {5, "<< /Type /Page /Parent 4 0 R /Rotate 270 >>"},
                             {6, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 100 200] >>"},
                             {7, "<< /Type /Page /Parent 4 0 R /Resources << >> >>"},
                             {8, "[10 10 300 400]"},
                             {9, "<< /Type /Page /Parent 2 0 R /CropBox [5 5 50 50] >>"}}),
                   {0, 1, 2, 3, 4},
                   true});
    // The catalog itself a page, as some producers write a one-page file.
    out.push_back({"the catalog is the only page",
                   tree_pdf({{1, "<< /Type /Page /MediaBox [0 0 9 9] >>"}}),
                   {0},
                   true});
    // /Count too small at the root: the page asked lies past what it says.
    out.push_back({"a /Count too small",
                   tree_pdf({{1, cat},
                             {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>"},
                             {3, "<< /Type /Page /MediaBox [0 0 10 20] >>"},
                             {4, "<< /Type /Page /MediaBox [0 0 30 40] >>"}}),
                   {1},
                   false});
    // A node whose /Count promises more pages than its kids hold.
    out.push_back({"a /Count too large",
                   tree_pdf({{1, cat},
                             {2, "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 4 >>"},
                             {5, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>"},
                             {3, "<< /Type /Page /MediaBox [0 0 10 20] >>"},
                             {4, "<< /Type /Page /MediaBox [0 0 30 40] >>"}}),
                   {1},
                   false});
    // A node without /Count before the page.
    out.push_back({"no /Count",
                   tree_pdf({{1, cat},
                             {2, "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 2 >>"},
                             {5, "<< /Type /Pages /Kids [3 0 R] >>"},
                             {3, "<< /Type /Page /MediaBox [0 0 10 20] >>"},
                             {4, "<< /Type /Page /MediaBox [0 0 30 40] >>"}}),
                   {1},
                   false});
    // A node that lists the root again, its /Count leading the walk into it.
    out.push_back({"a loop in the page tree",
                   tree_pdf({{1, cat},
                             {2, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 3 >>"},
                             {3, "<< /Type /Page /MediaBox [0 0 10 20] >>"}}),
                   {1},
                   false});
    // A kid without /Type: the repairing walk reads it by its /Kids.
    out.push_back({"an untyped kid",
                   tree_pdf({{1, cat},
                             {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                             {3, "<< /MediaBox [0 0 10 20] >>"},
                             {4, "<< /Type /Page /MediaBox [0 0 30 40] >>"}}),
                   {1},
                   false});
    {
        // The chain's entry for the page points at another object's header;
        // the walk finds it so only when it reaches the page.
        const std::string pdf = tree_pdf({{1, cat},
                                          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                          {3, "<< /Type /Page /MediaBox [0 0 10 20] >>"}});
        std::string wrong = pdf;
        const std::size_t table = wrong.find("xref\n");
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n", pdf.find("3 0 obj"));
        char other[32];
        std::snprintf(other, sizeof other, "%010zu 00000 n", pdf.find("2 0 obj"));
        wrong.replace(wrong.find(entry, table), 10, std::string(other, 10));
        out.push_back({"an entry at the wrong number", wrong, {0}, false});
    }
    return out;
}

TEST(OnePage, SameAnswerAsTheWholeLoad) {
    for (const Case& c : cases()) {
        for (const std::size_t i : c.pages) {
            SCOPED_TRACE(std::string(c.name) + ", page index " + std::to_string(i));
            const Loads l = load_both(c.pdf, i);
            ASSERT_TRUE(l.whole_ok) << vellix::error_text();
            ASSERT_TRUE(l.one_ok) << vellix::error_text();
            EXPECT_EQ(l.one.pages_in_tree.has_value(), c.read_alone);
            EXPECT_EQ(page_of(l.one, i), page_of(l.whole, i));
            EXPECT_EQ(count_of(l.one), count_of(l.whole));
            EXPECT_EQ(l.one.repairs, l.whole.repairs);
            if (c.read_alone) {
                EXPECT_FALSE(page_of(l.one, i).empty());
            }
        }
    }
}

// A page past the tree's /Count is left to the whole load, whose count the
// report's message gives.
TEST(OnePage, PagePastTheCountReadsTheWholeFile) {
    const std::string pdf = vtest::one_page_pdf("/MediaBox [0 0 10 20]");
    const Loads l = load_both(pdf, 1);
    ASSERT_TRUE(l.one_ok) << vellix::error_text();
    EXPECT_FALSE(l.one.pages_in_tree.has_value());
    EXPECT_EQ(l.one.pages.size(), 1u);
}

// Only what leads to the page is read: of a long flat tree in object
// streams, the first page needs one stream decoded, not all of them.
TEST(OnePage, ReadsOnlyThePathToThePage) {
    constexpr int kPages = 300;
    std::vector<vtest::Obj> objs;
    std::string kids;
    for (int n = 0; n < kPages; ++n) kids += std::to_string(10 + n) + " 0 R ";
    objs.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
    objs.push_back(
        {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>"});
    for (int n = 0; n < kPages; ++n)
        objs.push_back({10 + n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                                    std::to_string(100 + n) + " 50] >>"});
    const std::string pdf = vtest::make_pdf(objs);
    for (const std::size_t i : {std::size_t{0}, std::size_t{150}, std::size_t{kPages - 1}}) {
        SCOPED_TRACE(i);
        const Loads l = load_both(pdf, i);
        ASSERT_TRUE(l.one_ok) << vellix::error_text();
        ASSERT_TRUE(l.one.pages_in_tree.has_value());
        EXPECT_EQ(*l.one.pages_in_tree, static_cast<std::size_t>(kPages));
        EXPECT_EQ(page_of(l.one, i), page_of(l.whole, i));
        // The catalog, the root, the kids before the page and the page.
        EXPECT_EQ(l.one.objs.size(), i + 3);
    }
}

// Every file of the corpus: the pages' sizes and rotations read one at a
// time equal the whole load's, and so does the page count.
TEST(OnePage, CorpusPagesEqualTheWholeLoad) {
    VTEST_REQUIRE_CORPUS();
    int alone = 0, files = 0;
    for (const auto& row : vtest::dev_rows()) {
        const std::string path = row.path().string();
        PdfDoc whole;
        if (!vellix::doc_load(path.c_str(), whole, repairing())) continue;
        ++files;
        const std::size_t n = whole.pages.size();
        std::vector<std::size_t> asked = {0, 1, n / 2, n - 1};
        for (const std::size_t i : asked) {
            if (i >= n) continue;
            SCOPED_TRACE(row.file + ", page index " + std::to_string(i));
            PdfDoc one;
            ASSERT_TRUE(vellix::doc_load(path.c_str(), one, repairing(i))) << vellix::error_text();
            if (one.pages_in_tree) ++alone;
            EXPECT_EQ(page_of(one, i), page_of(whole, i));
            // The count a load of one page has is the tree's /Count, which a
            // tree the whole load repairs (a loop) may not keep.
            if (whole.repairs.empty()) {
                EXPECT_EQ(count_of(one), n);
            }
        }
    }
    EXPECT_GT(files, 50);
    // Most real files are sound: their pages are read alone.
    EXPECT_GT(alone, files);
}

}  // namespace
