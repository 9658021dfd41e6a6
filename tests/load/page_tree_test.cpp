// The catalog choice and the page-tree walk: every message, the page order,
// inherited rotation, boxes and resources.
#include <gtest/gtest.h>

#include "load/classify.h"
#include "load_support.h"
#include "support/fixture.h"

namespace {

using vtest::Obj;

// Loads small PDFs built from object tables and checks how the loader picks a catalog and walks
// from it to the pages. One group of cases expects the load to fail with an exact message; others
// compare the page object numbers, for which page_nums keeps the walk's order and its repeats.
// Further tests follow what a page takes from the nodes above it: its turn, its box and the owner
// of its resources. Very long inputs check the kid list's capacity and a tree a million levels
// deep.
std::vector<std::int64_t> page_nums(const vellix::PdfDoc& doc) {
    std::vector<std::int64_t> out;
    for (const auto& p : doc.pages) out.push_back(p.obj_num);
    return out;
}

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPage = "<< /Type /Page >>";

TEST(PageTree, Messages) {
    // The text names object 2 even when the trouble lies deeper, because 2 is the tree's root in
    // the cases that expect it.
    const std::string broken =
        "could not resolve the page tree (obj 2 is not a /Pages or /Page object, or tree is "
        "broken)";
    // Two distinctions matter here. An inline dictionary gets its own message in the root's /Kids,
    // but the general one a level down. A node reached twice breaks the tree even without a loop,
    // as object 5 does under both 3 and 4, while a page may be listed twice.
    struct Case {
        const char* name;
        std::vector<Obj> objs;
        std::string trailer;
        std::string message;
    } cases[] = {
        {"catalog without /Pages",
         {{1, "<< /Type /Catalog >>"}},
         "/Root 1 0 R",
         "catalog (obj 1) has no /Pages reference"},
        {"/Pages 0 0 R",
         {{1, "<< /Type /Catalog /Pages 0 0 R >>"}},
         "/Root 1 0 R",
         "catalog (obj 1) has no /Pages reference"},
        {"catalog that is not a dictionary",
         {{4, "[1 2]"}},
         "/Root 4 0 R",
         "catalog (obj 4) has no /Pages reference"},
        {"no catalog at all, object 1 missing",
         {{4, "<< /A 1 >>"}},
         "",
         "catalog (obj 1) has no /Pages reference"},
        {"inline dictionary under the root",
         {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R << /Type /Page >>] >>"}, {3, kPage}},
         "/Root 1 0 R",
         "page tree uses inline page dictionaries in /Kids \u2014 pages must be indirect objects"},
        {"inline dictionary one level down",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R] >>"},
          {3, "<< /Type /Pages /Kids [<< /Type /Page >>] >>"}},
         "/Root 1 0 R",
         broken},
        {"root missing", {{1, kCatalog}}, "/Root 1 0 R", broken},
        {"kid missing",
         {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R 9 0 R] >>"}, {3, kPage}},
         "/Root 1 0 R",
         broken},
        {"kid neither page nor node",
         {{1, kCatalog}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Font >>"}},
         "/Root 1 0 R",
         broken},
        {"node lists itself",
         {{1, kCatalog}, {2, "<< /Type /Pages /Kids [2 0 R] >>"}},
         "/Root 1 0 R",
         broken},
        {"two nodes list each other",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R] >>"},
          {3, "<< /Type /Pages /Kids [2 0 R] >>"}},
         "/Root 1 0 R",
         broken},
        {"node with two parents",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
          {3, "<< /Type /Pages /Kids [5 0 R] >>"},
          {4, "<< /Type /Pages /Kids [5 0 R] >>"},
          {5, "<< /Type /Pages /Kids [6 0 R] >>"},
          {6, kPage}},
         "/Root 1 0 R",
         broken},
        {"empty /Kids",
         {{1, kCatalog}, {2, "<< /Type /Pages /Kids [] >>"}},
         "/Root 1 0 R",
         "document has no pages"},
        {"no /Kids",
         {{1, kCatalog}, {2, "<< /Type /Pages /Count 0 >>"}},
         "/Root 1 0 R",
         "document has no pages"},
        {"only empty nodes",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R] >>"},
          {3, "<< /Type /Pages /Kids [] >>"}},
         "/Root 1 0 R",
         "document has no pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = ltest::load(vtest::make_pdf(c.objs, c.trailer));
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.error, c.message);
        // A failed load must leave nothing behind, even where the file holds sound objects, such
        // as page 3 in the missing-kid case.
        EXPECT_TRUE(l.doc.objs.empty() && l.doc.pages.empty());
    }
}

// The object /Root names is taken if it exists, then one of type /Catalog, then object 1. An
// existing /Root needs no /Catalog type: naming node 6 makes 6 the catalog, and naming page 7
// makes 7 both catalog and page.
TEST(PageTree, CatalogChoice) {
    struct Case {
        const char* name;
        std::vector<Obj> objs;
        std::string trailer;
        std::int64_t catalog;
    } cases[] = {
        {"no /Root: found by /Catalog",
         {{5, "<< /Type /Catalog /Pages 6 0 R >>"},
          {6, "<< /Type /Pages /Kids [7 0 R] >>"},
          {7, kPage}},
         "",
         5},
        {"/Root names a missing object",
         {{5, "<< /Type /Catalog /Pages 6 0 R >>"},
          {6, "<< /Type /Pages /Kids [7 0 R] >>"},
          {7, kPage}},
         "/Root 9 0 R",
         5},
        {"neither /Root nor /Catalog: object 1",
         {{1, "<< /Pages 6 0 R >>"}, {6, "<< /Type /Pages /Kids [7 0 R] >>"}, {7, kPage}},
         "",
         1},
        {"/Root names a /Pages node",
         {{6, "<< /Type /Pages /Kids [7 0 R] >>"}, {7, kPage}},
         "/Root 6 0 R",
         6},
        {"/Root names a page", {{7, "<< /Type /Page /Rotate 90 >>"}}, "/Root 7 0 R", 7},
        {"/Pages value without generation",
         {{1, "<< /Type /Catalog /Pages 6 >>"},
          {6, "<< /Type /Pages /Kids [7 0 R] >>"},
          {7, kPage}},
         "/Root 1 0 R",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = ltest::load(vtest::make_pdf(c.objs, c.trailer));
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_EQ(l.doc.catalog_num, c.catalog);
        EXPECT_EQ(page_nums(l.doc), std::vector<std::int64_t>{7});
        // One case gives page 7 its own /Rotate 90; the stored value is still 0 because nothing
        // above the page sets one.
        EXPECT_EQ(l.doc.pages[0].rotate, 0);
    }
}

// Node 2 lists page 3, node 4 with pages 6 and 7, node 5 with node 8 and page 9, then page 3
// again; page 10 sits under 8. Object 9, typed /Page-x, is still taken as a page. The nearest
// node's turn replaces those further up and is not added to them: page 10 has 90, -90 and 180
// above it and gets 180.
TEST(PageTree, OrderRotationAndKids) {
    const auto l = ltest::load(vtest::make_pdf({
        {1, kCatalog},
        {2, "<< /Type /Pages /Rotate 90 /Kids [3 0 R 4 0 R 5 0 R 3 0 R] >>"},
        {3, "<< /Type /Page /Rotate 180 >>"},
        {4, "<< /Type /Pages /Rotate 450 /Kids [6 R 7 R] >>"},
        {5, "<< /Type /Pages /Rotate -90 /Kids [8 0 R 9 0 R] >>"},
        {6, kPage},
        {7, "<< /Type/Page/MediaBox [0 0 1 1] >>"},
        {8, "<< /Type /Pages /Rotate 180 /Kids [10 0 R] >>"},
        {9, "<< /Type /Page-x >>"},
        {10, kPage},
    }));
    ASSERT_TRUE(l.ok) << l.error;
    // Depth-first, left to right; a page listed twice comes twice.
    EXPECT_EQ(page_nums(l.doc), (std::vector<std::int64_t>{3, 6, 7, 10, 9, 3}));
    std::vector<std::int64_t> rot;
    for (const auto& p : l.doc.pages) rot.push_back(p.rotate);
    // 450 is 90; -90 is 270; the page's own /Rotate stays out of the
    // inherited value.
    EXPECT_EQ(rot, (std::vector<std::int64_t>{90, 90, 90, 180, 270, 90}));
    // Page 3 is listed with the 90 of node 2, so its own 180 has to be asked for separately.
    EXPECT_EQ(vellix::obj_rotate_own(l.doc, *l.doc.find(3)), 180);
}

TEST(PageTree, KidsArrays) {
    struct Case {
        const char* kids;
        // An empty list means the load must fail for want of pages.
        std::vector<std::int64_t> pages;
    } cases[] = {
        {"[3 0 R 4 0 R]", {3, 4}},
        {"[3 R 4 R]", {3, 4}},
        {"[3 4]", {3, 4}},  // bare numbers, as some producers write them
        {"[3 0 4 0]", {3, 4}},
        {"[0 0 R 3 0 R]", {3}},
        {"[3 0 R]", {3}},
        {"[3 %4 0 R\n 0 R]", {3}},              // a comment between the parts
        {"[3 0 R (4 0 R) /P4 4 0 R]", {3, 4}},  // a string's or a name's digits are no kid
        {"[3 0 R4 0 R]", {3}},                  // "R4" is one token: no R after 3 0, no 4
        {"[-3 0 R]", {}},                       // -3 is no object number, 0 R no object
        {"[3 0 R", {3}},                        // no ']': read to the end of the dictionary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kids);
        // Objects 3 and 4 are in the file for every row, so a 4 read by mistake shows up as an
        // extra page. Were it absent, the load would fail with the broken-tree message instead.
        const auto l = ltest::load(
            vtest::make_pdf({{1, kCatalog},
                             {2, std::string("<< /Type /Pages /Kids ") + c.kids + " >>"},
                             {3, kPage},
                             {4, kPage}}));
        if (c.pages.empty()) {
            EXPECT_EQ(l.error, "document has no pages");
            continue;
        }
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_EQ(page_nums(l.doc), c.pages);
    }
}

TEST(PageTree, KidListCapacity) {
    // "3 " is a kid in two bytes, more than a node's list holds: a node of n
    // bytes keeps its first n / 4 + 4096 kids and drops the rest.
    std::string kids;
    // The list text is 40,000 bytes, so the capacity comes to a little over 10,000 + 4096 =
    // 14,096.
    for (int i = 0; i < 20000; ++i) kids += "3 ";
    const auto l = ltest::load(vtest::make_pdf(
        {{1, kCatalog}, {2, "<< /Type /Pages /Kids [" + kids + "] >>"}, {3, kPage}}));
    ASSERT_TRUE(l.ok) << l.error;
    const vellix::ObjEntry* node = l.doc.find(2);
    ASSERT_NE(node, nullptr);
    // A reference such as "3 R " takes four bytes, so n / 4 has room for a list of those;
    // one-digit bare numbers can run past it.
    const auto cap = static_cast<std::size_t>((node->endobj_off - node->hdr_off) / 4 + 4096);
    EXPECT_LT(cap, 20000u);
    EXPECT_EQ(l.doc.pages.size(), cap);
}

// Page 6 shows both boxes at work: the crop [10 10 500 700] of node 3, cut to the page's media [0
// 0 300 300], runs from 10 to 300, so 290 each way. Page 8 passes over the empty box on node 4 and
// uses the 600 by 800 of node 2.
TEST(PageTree, InheritedBoxesAndResources) {
    const auto l = ltest::load(vtest::make_pdf({
        {1, kCatalog},
        {2, "<< /Type /Pages /MediaBox [0 0 600 800] /Resources << >> /Kids [3 0 R 4 0 R] >>"},
        {3, "<< /Type /Pages /CropBox [10 10 500 700] /Kids [5 0 R 6 0 R 7 0 R] >>"},
        {4, "<< /Type /Pages /MediaBox [0 0 0 0] /Kids [8 0 R 9 0 R] >>"},
        {5, kPage},                                        // ancestor crop
        {6, "<< /Type /Page /MediaBox [0 0 300 300] >>"},  // ancestor crop clipped to own media
        {7, "<< /Type /Page /CropBox [1 2 3 4] /Resources << >> >>"},  // own crop
        {8, kPage},                                                    // nearest usable media
        {9, "<< /Type /Page /MediaBox [0 0 50 60] >>"},                // own media
    }));
    ASSERT_TRUE(l.ok) << l.error;
    struct Want {
        double x0, y0, w, h;
    } want[] = {
        {10, 10, 490, 690}, {10, 10, 290, 290}, {1, 2, 2, 2}, {0, 0, 600, 800}, {0, 0, 50, 60}};
    // The loop below indexes five pages, so a shorter list has to end the test here.
    ASSERT_EQ(l.doc.pages.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& p = l.doc.pages[i];
        EXPECT_EQ(p.x0, want[i].x0);
        EXPECT_EQ(p.y0, want[i].y0);
        EXPECT_EQ(p.width, want[i].w);
        EXPECT_EQ(p.height, want[i].h);
        // The nearest /Pages node with /Resources; a page's own do not count.
        EXPECT_EQ(p.resources_owner, 2);
    }
    // With the page itself as root there is no node to inherit from: the owner is -1 and the size
    // is the default.
    const auto root_page = ltest::load(vtest::make_pdf({{7, kPage}}, "/Root 7 0 R"));
    ASSERT_TRUE(root_page.ok);
    EXPECT_EQ(root_page.doc.pages[0].resources_owner, -1);
    EXPECT_EQ(root_page.doc.pages[0].width, 595);
    EXPECT_EQ(root_page.doc.pages[0].height, 842);
}

TEST(PageTree, DeepTreeAndManyKids) {
    // 1,000,000 levels: the walk keeps its own stack.
    const int depth = 1000000;
    std::string text = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    // Nodes 2 to 1,000,001 each list the next number, so the last one leads to the page, object
    // 1,000,002. Recursion would need a frame per level.
    for (int n = 2; n < depth + 2; ++n) {
        text += std::to_string(n) + " 0 obj << /Type /Pages /Kids [" + std::to_string(n + 1) +
                " 0 R] >> endobj\n";
    }
    text += std::to_string(depth + 2) + " 0 obj << /Type /Page /MediaBox [0 0 7 9] >> endobj\n";
    const auto deep = ltest::load(text);
    ASSERT_TRUE(deep.ok) << deep.error;
    ASSERT_EQ(deep.doc.pages.size(), 1u);
    EXPECT_EQ(deep.doc.pages[0].width, 7);

    // A million references to one page.
    std::string kids;
    // At six bytes a reference the list is 6,000,000 bytes, which gives room for over 1,500,000
    // kids, so none is dropped here.
    for (int i = 0; i < 1000000; ++i) kids += "3 0 R ";
    const auto wide = ltest::load(vtest::make_pdf(
        {{1, kCatalog}, {2, "<< /Type /Pages /Kids [" + kids + "] >>"}, {3, kPage}}));
    ASSERT_TRUE(wide.ok) << wide.error;
    EXPECT_EQ(wide.doc.pages.size(), 1000000u);
}

}  // namespace
