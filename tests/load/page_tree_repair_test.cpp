// The page-tree walk the command asks for: damaged trees read as other
// readers read them, each repair told, while the calls' walk refuses them;
// and the streams the loader drops, told.
#include <gtest/gtest.h>

#include "lex/dict.h"
#include "lex/reference.h"
#include "lex/value.h"
#include "load/object_text.h"
#include "load_support.h"
#include "support/fixture.h"

namespace {

using vtest::Obj;

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R >>";

vellix::LoadOptions repairing() {
    vellix::LoadOptions o;
    o.repair_page_tree = true;
    return o;
}

ltest::Loaded load_repairing(const std::string& pdf) {
    ltest::Loaded l;
    l.ok = vellix::doc_load_image(ltest::bytes_of(pdf), "t.pdf", l.doc, repairing());
    l.error = l.ok ? "" : vellix::error_text();
    return l;
}

std::vector<std::int64_t> page_nums(const vellix::PdfDoc& doc) {
    std::vector<std::int64_t> out;
    for (const auto& p : doc.pages) out.push_back(p.obj_num);
    return out;
}

TEST(PageTreeRepair, DamagedTrees) {
    struct Case {
        const char* name;
        std::vector<Obj> objs;
        std::vector<std::int64_t> pages;
        std::vector<std::string> repairs;
    } cases[] = {
        {"node lists itself",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] >>"},
          {3, kPage},
          {4, kPage}},
         {3, 4},
         {"a loop in the page tree broken at object 2"}},
        {"two nodes list each other",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] >>"},
          {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] >>"},
          {4, "<< /Type /Page /Parent 3 0 R >>"},
          {5, kPage}},
         {4, 5},
         {"a loop in the page tree broken at object 2"}},
        {"a loop three nodes long, two loops",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [6 0 R 3 0 R 2 0 R] >>"},
          {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] >>"},
          {4, "<< /Type /Pages /Parent 3 0 R /Kids [5 0 R] >>"},
          {5, "<< /Type /Pages /Parent 4 0 R /Kids [3 0 R] >>"},
          {6, kPage}},
         {6},
         {"2 loops in the page tree broken (the first: object 3)"}},
        {"node with two parents: read for each, as other readers do",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
          {3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] >>"},
          {4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] >>"},
          {5, "<< /Type /Pages /Parent 3 0 R /Kids [6 0 R] >>"},
          {6, "<< /Type /Page /Parent 5 0 R >>"}},
         {6, 6},
         {"a page listed more than once in the page tree, written as often: object 6",
          "a /Parent naming another node than the one that lists it: object 5"}},
        {"page listed twice, then three times",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R 4 0 R 4 0 R] >>"},
          {3, kPage},
          {4, kPage}},
         {3, 3, 4, 4, 4},
         {"2 pages listed more than once in the page tree, written as often (the first: object "
          "3)"}},
        {"missing kid and a kid that is no dictionary",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [9 0 R 3 0 R 4 0 R] >>"},
          {3, kPage},
          {4, "[1 2]"}},
         {3},
         {"2 missing or unreadable objects of the page tree left out (the first: object 9)"}},
        {"kids without /Type",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
          {3, "<< /Parent 2 0 R /MediaBox [0 0 100 200] >>"},
          {4, "<< /Parent 2 0 R /Kids [5 0 R] >>"},
          {5, "<< /Type /Page /Parent 4 0 R >>"}},
         {3, 5},
         {"2 page-tree objects without /Type /Page or /Pages read by their /Kids (the first: "
          "object 3)"}},
        {"a /Parent that names another node",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R] >>"},
          {3, "<< /Type /Page /Parent 3 0 R >>"}},
         {3},
         {"a /Parent naming another node than the one that lists it: object 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = vtest::make_pdf(c.objs);
        // The calls refuse every one of them, or read them without a word.
        const auto strict = ltest::load(pdf);
        EXPECT_TRUE(strict.doc.repairs.empty());
        const auto l = load_repairing(pdf);
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_EQ(page_nums(l.doc), c.pages);
        EXPECT_EQ(l.doc.repairs, c.repairs);
    }
}

TEST(PageTreeRepair, SoundTreeNeedsNoRepair) {
    const auto l =
        load_repairing(vtest::make_pdf({{1, kCatalog},
                                        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
                                        {3, kPage},
                                        {4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] >>"},
                                        {5, "<< /Type /Page /Parent 4 0 R >>"}}));
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(page_nums(l.doc), (std::vector<std::int64_t>{3, 5}));
    EXPECT_TRUE(l.doc.repairs.empty());
}

// A page written inside /Kids becomes an object numbered past the file's
// largest, found by number like any other, its text the dictionary's own.
TEST(PageTreeRepair, DirectPagesBecomeObjects) {
    const std::string pdf = vtest::make_pdf({
        {1, kCatalog},
        {2,
         "<< /Type /Pages /MediaBox [0 0 612 792] /Rotate 90 /Kids [<< /Type /Page /Parent 2 0 "
         "R /Contents 5 0 R >> 3 0 R << /Kids [<< /Type /Page /MediaBox [0 0 10 20] >>] >>] >>"},
        {3, kPage},
        {5, vtest::stream("<< >>", "0 0 m")},
    });
    const auto calls = ltest::load(pdf);
    EXPECT_FALSE(calls.ok);
    EXPECT_EQ(calls.error,
              "page tree uses inline page dictionaries in /Kids \u2014 pages must be indirect "
              "objects");

    const auto l = load_repairing(pdf);
    ASSERT_TRUE(l.ok) << l.error;
    ASSERT_EQ(l.doc.pages.size(), 3u);
    EXPECT_EQ(page_nums(l.doc), (std::vector<std::int64_t>{6, 3, 8}));
    EXPECT_EQ(l.doc.max_num, 8);
    EXPECT_EQ(l.doc.repairs,
              (std::vector<std::string>{
                  "a page-tree object without /Type /Page or /Pages read by its /Kids: object 7",
                  "2 pages written inside /Kids made objects of their own",
                  "a page-tree node written inside /Kids made an object of its own"}));
    for (const auto& p : l.doc.pages) EXPECT_EQ(p.rotate, 90);
    EXPECT_EQ(l.doc.pages[0].width, 612);
    EXPECT_EQ(l.doc.pages[2].width, 10);
    EXPECT_EQ(l.doc.pages[2].height, 20);
    const vellix::ObjEntry* first = l.doc.find(6);
    ASSERT_NE(first, nullptr);
    vellix::ValueTree scratch;
    EXPECT_EQ(vellix::referenced_number(
                  vellix::own_entry_span(vellix::dict_range(l.doc, *first), "Contents", scratch)),
              5);
}

TEST(PageTreeRepair, CorpusFiles) {
    VTEST_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        std::vector<std::int64_t> pages;
        std::vector<std::string> repairs;
    } cases[] = {
        // /Count says 2, but the second page is a loop of /Pages nodes.
        {"pdfjs__Pages-tree-refs.pdf", {6}, {"a loop in the page tree broken at object 3"}},
        {"qpdf__direct-pages.pdf",
         {7, 8},
         {"2 pages written inside /Kids made objects of their own"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (vtest::corpus_dir() / "dev" / c.file).string();
        vellix::PdfDoc plain;
        EXPECT_FALSE(vellix::doc_load(path.c_str(), plain));
        vellix::PdfDoc doc;
        ASSERT_TRUE(vellix::doc_load(path.c_str(), doc, repairing())) << vellix::error_text();
        EXPECT_EQ(page_nums(doc), c.pages);
        EXPECT_EQ(doc.repairs, c.repairs);
    }
}

}  // namespace

namespace {

// A stream the file cut before its end is dropped; that is told when no
// other copy of its number is left. The objects follow a startxref that
// leads nowhere, so that the scan reads the file (objects its cross-reference
// table does not list are no part of a file the table locates).
TEST(LoaderRepairs, StreamsWithoutAnEnd) {
    const std::string kRebuilt = "rebuilt the cross-reference table";
    const std::string sound = vtest::make_pdf({{1, kCatalog},
                                               {2, "<< /Type /Pages /Kids [3 0 R] >>"},
                                               {3, kPage},
                                               {4, vtest::stream("<< >>", "older copy")}});
    struct Case {
        const char* name;
        std::string tail;
        std::vector<std::string> repairs;
    } cases[] = {
        {"cut stream",
         "5 0 obj\n<< /Length 900 >>\nstream\nabc",
         {kRebuilt, "a stream without a readable end dropped: object 5"}},
        {"two cut streams",
         "5 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\n6 0 obj\n<< >>\nstream\nxy",
         {kRebuilt, "2 streams without a readable end dropped (the first: object 5)"}},
        {"a cut update of an object the file keeps",
         "4 0 obj\n<< /Length 900 >>\nstream\nabc",
         {kRebuilt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = ltest::load(sound + c.tail + "\nstartxref\n0\n%%EOF\n");
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_EQ(l.doc.repairs, c.repairs);
    }
}

}  // namespace
