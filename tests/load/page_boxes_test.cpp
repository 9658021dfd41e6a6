// Reading a page's own box: CropBox before MediaBox before the default, the
// array reader's corners, and boxes held by reference.
#include <gtest/gtest.h>

#include "load_support.h"
#include "support/fixture.h"

namespace {

// Loads one-page PDFs whose page entries differ and checks the origin and size the loader stores.
// page_box builds the file, loads it and hands back the first page's box, which the table test
// compares with the wanted one. A box that is missing or unusable gives way to the next choice,
// ending in 595 by 842 at the origin. A last test loads hand-written text in which the array is
// never closed.
struct Box {
    double x0, y0, w, h;
};

Box page_box(const std::string& entries, const std::vector<vtest::Obj>& more = {}) {
    const auto l = ltest::load(vtest::one_page_pdf(entries, more));
    EXPECT_TRUE(l.ok) << l.error;
    // A failed load gives a size of -1, which no case wants, so the comparison fails too and
    // pages[0] is not touched.
    if (!l.ok || l.doc.pages.empty()) return {-1, -1, -1, -1};
    const auto& p = l.doc.pages[0];
    return {p.x0, p.y0, p.width, p.height};
}

TEST(PageBoxes, Table) {
    // 400 nines exceed the largest double, about 1.8e308, so the number cannot become a usable
    // width.
    const std::string huge(400, '9');
    struct Case {
        const char* name;
        std::string entries;
        // Origin and size, not two corners: [10 20 600 780] is wanted as 10, 20, 590, 760, and
        // [0-5 9 9] has the height 9 - (-5) = 14.
        Box want;
    } cases[] = {
        {"MediaBox alone", "/MediaBox [0 0 612 792]", {0, 0, 612, 792}},
        {"CropBox over MediaBox",
         "/CropBox [10 20 600 780] /MediaBox [0 0 612 792]",
         {10, 20, 590, 760}},
        {"MediaBox written after CropBox is still second",
         "/MediaBox [0 0 612 792] /CropBox [10 20 600 780]",
         {10, 20, 590, 760}},
        {"negative origin", "/MediaBox [-10 -10 602 782]", {-10, -10, 612, 792}},
        {"empty CropBox falls through",
         "/CropBox [0 0 0 0] /MediaBox [0 0 612 792]",
         {0, 0, 612, 792}},
        {"inverted box never used", "/MediaBox [612 792 0 0]", {0, 0, 595, 842}},
        {"three numbers", "/MediaBox [0 0 612]", {0, 0, 595, 842}},
        {"five numbers", "/MediaBox [0 0 612 792 5]", {0, 0, 612, 792}},
        {"fractions", "/MediaBox [0 0 10.5 20.5]", {0, 0, 10.5, 20.5}},
        {"leading period", "/MediaBox [0 0 .5 .25]", {0, 0, 0.5, 0.25}},
        {"signed leading period", "/MediaBox [-.5 -.5 1 1]", {-0.5, -0.5, 1.5, 1.5}},
        {"commas stepped over", "/MediaBox [0,0,612,792]", {0, 0, 612, 792}},
        {"no separators", "/MediaBox [0-5 9 9]", {0, -5, 9, 14}},
        {"plus sign", "/MediaBox [+0 +0 +8 +9]", {0, 0, 8, 9}},
        {"a nested box is not the page's",
         "/MediaBox [0 0] /X << /MediaBox [0 0 30 40] >>",
         {0, 0, 595, 842}},
        {"only the first of a repeated key",
         "/MediaBox [0 0] /MediaBox [0 0 30 40]",
         {0, 0, 595, 842}},
        {"400-digit extent is not a box", "/MediaBox [0 0 " + huge + " 792]", {0, 0, 595, 842}},
        {"missing box: default", "", {0, 0, 595, 842}},
        {"box given by reference", "/MediaBox 9 0 R", {0, 0, 200, 300}},
        {"reference without generation", "/MediaBox 9 R", {0, 0, 200, 300}},
        {"reference to a non-array", "/MediaBox 3 0 R", {0, 0, 595, 842}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Box got = page_box(c.entries, {{9, "[0 0 200 300]"}});
        EXPECT_DOUBLE_EQ(got.x0, c.want.x0);
        EXPECT_DOUBLE_EQ(got.y0, c.want.y0);
        EXPECT_DOUBLE_EQ(got.w, c.want.w);
        EXPECT_DOUBLE_EQ(got.h, c.want.h);
    }
}

TEST(PageBoxes, ArrayCutOffByTheDictionaryEnd) {
    // The page's dictionary range ends at endobj: four numbers before it do.
    const auto l = ltest::load(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n"
        "3 0 obj << /Type /Page /MediaBox [0 0 70 80 endobj\n");
    ASSERT_TRUE(l.ok) << l.error;
    // Neither ] nor >> stands before endobj, yet the four numbers are complete, so the box is 70
    // by 80 and not the default.
    EXPECT_EQ(l.doc.pages[0].width, 70);
    EXPECT_EQ(l.doc.pages[0].height, 80);
}

}  // namespace
