// The resource plan: which objects travel with the pages, their numbers, the
// rewritten resource dictionaries and the copies.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "load/doc.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "vellix.h"
#include "write/resources.h"

namespace {

using vtest::make_pdf;
using vtest::Obj;
using vtest::one_page_pdf;
using vtest::stream;

// Plain copies of what the plan produced, so a test can compare text after the document and the
// plan are gone. The copies take the numbers first to first + count - 1.
struct Planned {
    std::vector<std::string> suffixes;        // per page
    std::map<std::int64_t, std::string> obj;  // new number -> text from its header on
    std::int64_t first = 0;
    std::int64_t count = 0;
};

// Runs the whole plan on a PDF held in memory: collect, the suffix of each page, then the copies,
// whose text is cut out of the buffer by the recorded offsets. The load is checked with EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
Planned plan_for(const std::string& pdf) {
    vellix::PdfDoc doc;
    Planned p;
    EXPECT_TRUE(vtest::load_fixture(pdf, doc));
    const auto n = static_cast<std::int64_t>(doc.pages.size());
    // One page gives 6 and two pages give 9. The object numbers written out in the expected texts
    // below rest on this formula, so changing it means renumbering them.
    p.first = 3 * n + 3;
    const vellix::ResourcePlan plan = vellix::ResourcePlan::collect(doc, p.first);
    for (std::size_t i = 0; i < doc.pages.size(); ++i)
        p.suffixes.push_back(plan.resources_suffix(doc, i));
    p.count = plan.count();
    vellix::ByteBuf out;
    // The 8 bytes put in front make the first copy start at 8 instead of 0, so offsets counted
    // from anywhere but the start of the buffer would cut out the wrong text.
    out.append("%header\n");
    // Indexed by object number, hence the size: with first 6 and count 2 it has 8 entries, of
    // which 6 and 7 are read back. An entry left at -1 becomes a huge position, and substr throws
    // instead of returning wrong text.
    std::vector<std::int64_t> offsets(static_cast<std::size_t>(p.first + p.count), -1);
    plan.append_copies(doc, out, offsets);
    const std::string text(out.view());
    for (std::int64_t m = p.first; m < p.first + p.count; ++m) {
        const auto at = static_cast<std::size_t>(offsets[static_cast<std::size_t>(m)]);
        // A copy ends where the next number begins, and the last one at the end of the buffer.
        // This needs the copies to be written in number order, and it makes stray bytes between
        // two objects show up in the comparison.
        const std::size_t end =
            m + 1 < p.first + p.count
                ? static_cast<std::size_t>(offsets[static_cast<std::size_t>(m + 1)])
                : text.size();
        p.obj[m] = text.substr(at, end - at);
    }
    return p;
}

// A font and an image named by one
// page's resources are copied as the first numbers after the pages' objects.
TEST(ResourcePlan, OnePageFontAndImage) {
    // Object 4 is named by nothing, so it must stay out of the copies. The font is met first and
    // goes from 5 to 6; the image is met second and gets 7, which happens to be its old number
    // too.
    const Planned p = plan_for(one_page_pdf(
        "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 7 0 R >> >>",
        {{4, "<< /Unused true >>"},
         {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         {7, stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8",
                    "\x7f")}}));
    ASSERT_EQ(p.count, 2);
    EXPECT_EQ(p.suffixes[0], " /Resources << /Font << /F1 6 0 R >> /XObject << /Im1 7 0 R >> >>");
    EXPECT_EQ(p.obj.at(6),
              "6 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n");
    EXPECT_EQ(p.obj.at(7),
              "7 0 obj\n<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
              "/DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n\x7f\nendstream\nendobj\n");
}

// What counts as a reference in a resource dictionary, and what is left alone.
TEST(ResourcePlan, ReferenceRecognition) {
    // Text that only looks like a reference must come through byte for byte. In the literal string
    // case the escaped parenthesis does not close the string and the nested pair is part of it, so
    // the string runs up to the last parenthesis and only the 12 0 R after it is rewritten.
    struct Case {
        const char* name;
        std::string resources;
        std::string rewritten;
    };
    // Object 12 becomes 6 (the first copy), 5 the next one met.
    const std::vector<Case> cases = {
        {"plain", "<< /A 12 0 R >>", "<< /A 6 0 R >>"},
        {"other generation", "<< /A 12 10 R >>", "<< /A 6 0 R >>"},
        {"no generation", "<< /A 12 R >>", "<< /A 6 0 R >>"},
        {"split over lines", "<< /A 12\n0\nR >>", "<< /A 6 0 R >>"},
        {"R touching a letter", "<< /A [12 0 Rx] /B 12 0 R >>", "<< /A [12 0 Rx] /B 6 0 R >>"},
        {"digits inside a name", "<< /F1 12 0 R /F12 5 0 R >>", "<< /F1 6 0 R /F12 7 0 R >>"},
        {"object 0 is no reference", "<< /A [0 0 R] /B 12 0 R >>", "<< /A [0 0 R] /B 6 0 R >>"},
        {"literal string", "<< /S (12 0 R \\) 5 0 R (5 0 R)) /A 12 0 R >>",
         "<< /S (12 0 R \\) 5 0 R (5 0 R)) /A 6 0 R >>"},
        {"hex string", "<< /S <3132 0 R> /A 12 0 R >>", "<< /S <3132 0 R> /A 6 0 R >>"},
        {"comment", "<< /A 12 0 R % 5 0 R\n/B 5 0 R >>", "<< /A 6 0 R % 5 0 R\n/B 7 0 R >>"},
        {"number with a fraction", "<< /A [1.5 0 R] /B 12 0 R >>", "<< /A [1.5 0 R] /B 6 0 R >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both targets exist in every case. Numbers follow the order of meeting and not the old
        // numbers: where both are referenced, 12 comes first and gets 6, and 5 gets 7.
        const Planned p = plan_for(one_page_pdf("/Resources " + c.resources,
                                                {{5, "<< /Five 1 >>"}, {12, "<< /Twelve 1 >>"}}));
        ASSERT_EQ(p.suffixes.size(), 1u);
        EXPECT_EQ(p.suffixes[0], " /Resources " + c.rewritten);
    }
}

// Objects 1 to 4 are taken by the tree, so callers number their own objects above that. The
// pages_entries text lands on node 2, the parent of both pages, which is how a case gives them
// something to inherit.
std::vector<Obj> two_page_tree(const std::string& res1, const std::string& res2,
                               const std::string& pages_entries = "") {
    return {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + pages_entries + " >>"},
            {3, "<< /Type /Page /Parent 2 0 R " + res1 + " >>"},
            {4, "<< /Type /Page /Parent 2 0 R " + res2 + " >>"}};
}

// Objects named by resource dictionaries come first in page order; what
// they reach follows in the order it is first met.
TEST(ResourcePlan, NumberingOrderAcrossPages) {
    // Font 10 is named by both pages yet gets one number, used in both dictionaries. Following
    // each font to its descriptor at once would give 20 the number 10; here font 11 takes 10 first
    // and 20 gets 11.
    auto objs = two_page_tree("/Resources << /Font << /F1 10 0 R >> >>",
                              "/Resources << /Font << /F1 10 0 R /F2 11 0 R >> >>");
    objs.push_back({10, "<< /Type /Font /FontDescriptor 20 0 R >>"});
    objs.push_back({11, "<< /Type /Font /FontDescriptor 21 0 R >>"});
    objs.push_back({20, "<< /Type /FontDescriptor /FontName /A >>"});
    objs.push_back({21, "<< /Type /FontDescriptor /FontName /B >>"});
    const Planned p = plan_for(make_pdf(objs));
    // 2 pages: copies start at 9. 10 -> 9, 11 -> 10, then 20 -> 11, 21 -> 12.
    ASSERT_EQ(p.count, 4);
    EXPECT_EQ(p.suffixes[0], " /Resources << /Font << /F1 9 0 R >> >>");
    EXPECT_EQ(p.suffixes[1], " /Resources << /Font << /F1 9 0 R /F2 10 0 R >> >>");
    EXPECT_EQ(p.obj.at(9), "9 0 obj\n<< /Type /Font /FontDescriptor 11 0 R >>\nendobj\n");
    EXPECT_EQ(p.obj.at(10), "10 0 obj\n<< /Type /Font /FontDescriptor 12 0 R >>\nendobj\n");
    EXPECT_EQ(p.obj.at(11), "11 0 obj\n<< /Type /FontDescriptor /FontName /A >>\nendobj\n");
}

// Deep copying: each case names what the copies must contain. Page 3 is the
// only page, so copies start at 6.
TEST(ResourcePlan, EverythingReachableIsCopiedOnce) {
    // The count is checked beside the exact texts, so an object copied needlessly fails the case
    // even when the listed copies are right. It shows, for example, that the separate length
    // object 11 and the object stream 20 are not carried over.
    struct Case {
        const char* name;
        std::string resources;
        std::vector<Obj> objs;
        std::int64_t count;
        std::map<std::int64_t, std::string> copies;  // new number -> exact object text
    };
    // A number is given when an object is first met, which ends cycles: 5 becomes 6, 9 becomes 7,
    // and the way back is written as 6 0 R. References to the page or the page tree turn into
    // null, or the copies would pull the whole tree in. A missing object still takes a number and
    // is written as null: 44 is named by the resources and gets 7, 45 is reached through the font
    // and gets 8.
    const std::vector<Case> cases = {
        {"font, descriptor and font file",
         "<< /Font << /F1 5 0 R >> >>",
         {{5, "<< /Type /Font /Subtype /TrueType /FontDescriptor 8 0 R >>"},
          {8, "<< /Type /FontDescriptor /FontFile2 9 0 R >>"},
          {9, stream("/Length1 4", "abcd")}},
         3,
         {{6, "6 0 obj\n<< /Type /Font /Subtype /TrueType /FontDescriptor 7 0 R >>\nendobj\n"},
          {7, "7 0 obj\n<< /Type /FontDescriptor /FontFile2 8 0 R >>\nendobj\n"},
          {8, "8 0 obj\n<< /Length1 4 /Length 4 >>\nstream\nabcd\nendstream\nendobj\n"}}},
        {"image with a soft mask",
         "<< /XObject << /Im0 5 0 R >> >>",
         {{5, stream("/Subtype /Image /SMask 9 0 R", "RGB")}, {9, stream("/Subtype /Image", "A")}},
         2,
         {{6,
           "6 0 obj\n<< /Subtype /Image /SMask 7 0 R /Length 3 "
           ">>\nstream\nRGB\nendstream\nendobj\n"},
          {7, "7 0 obj\n<< /Subtype /Image /Length 1 >>\nstream\nA\nendstream\nendobj\n"}}},
        {"cycle between copies",
         "<< /ExtGState << /G 5 0 R >> >>",
         {{5, "<< /Next 9 0 R >>"}, {9, "<< /Next 5 0 R /Self 9 0 R >>"}},
         2,
         {{6, "6 0 obj\n<< /Next 7 0 R >>\nendobj\n"},
          {7, "7 0 obj\n<< /Next 6 0 R /Self 7 0 R >>\nendobj\n"}}},
        {"back-pointers to the page and the page tree",
         "<< /XObject << /Fm 5 0 R >> >>",
         {{5, "<< /P 3 0 R /Parent 2 0 R /Kids [3 0 R 9 0 R] >>"}, {9, "[ 1 2 ]"}},
         2,
         {{6, "6 0 obj\n<< /P null /Parent null /Kids [null 7 0 R] >>\nendobj\n"},
          {7, "7 0 obj\n[ 1 2 ]\nendobj\n"}}},
        {"missing object",
         "<< /Font << /F1 5 0 R /F2 44 0 R >> >>",
         {{5, "<< /Enc 45 0 R >>"}},
         3,
         {{6, "6 0 obj\n<< /Enc 8 0 R >>\nendobj\n"},
          {7, "7 0 obj\nnull\nendobj\n"},
          {8, "8 0 obj\nnull\nendobj\n"}}},
        {"indirect and wrong lengths give way to the data's own",
         "<< /XObject << /A 5 0 R /B 9 0 R >> >>",
         {{5, "<< /Length 11 0 R /Subtype /Form >>\nstream\nhello\nendstream"},
          {9, "<< /Subtype /Form /Length 3 /Length 2 >>\nstream\n0 g\nendstream"},
          {11, "999"}},
         2,
         {{6, "6 0 obj\n<< /Subtype /Form /Length 5 >>\nstream\nhello\nendstream\nendobj\n"},
          {7, "7 0 obj\n<< /Subtype /Form /Length 3 >>\nstream\n0 g\nendstream\nendobj\n"}}},
        {"stray bracket after the length",
         "<< /XObject << /A 5 0 R >> >>",
         {{5, "<< /Subtype /Form /Length 3]>>\nstream\n0 g\nendstream"}},
         1,
         {{6,
           "6 0 obj\n<< /Subtype /Form ] /Length 3 >>\nstream\n0 "
           "g\nendstream\nendobj\n"}}},
        {"strings and stream data keep their bytes",
         "<< /XObject << /A 5 0 R >> >>",
         {{5, stream("/T (5 0 R) /H <35 30 52> /N 9 0 R", "9 0 R 5 0 R Do")}, {9, "(x)"}},
         2,
         {{6,
           "6 0 obj\n<< /T (5 0 R) /H <35 30 52> /N 7 0 R /Length 14 >>\nstream\n9 0 R 5 0 R "
           "Do\nendstream\nendobj\n"},
          {7, "7 0 obj\n(x)\nendobj\n"}}},
        {"object whose endobj is missing ends with its value",
         "<< /X 5 0 R >>",
         {{5, "<< /Next 9 0 R >>\n8 0 obj\n<< /B 1 >>"}, {9, "(nine)"}},
         2,
         {{6, "6 0 obj\n<< /Next 7 0 R >>\nendobj\n"}, {7, "7 0 obj\n(nine)\nendobj\n"}}},
        {"members of an object stream",
         "<< /Font << /F1 5 0 R >> >>",
         {{20, stream("/Type /ObjStm /N 2 /First 9",
                      "9 0 5 28 << /Type /FontDescriptor >>\n<< /FontDescriptor 9 0 R >>")}},
         2,
         {{6, "6 0 obj\n<< /FontDescriptor 7 0 R >>\nendobj\n"},
          {7, "7 0 obj\n<< /Type /FontDescriptor >>\nendobj\n"}}},
        {"indirect dictionary of fonts",
         "<< /Font 5 0 R >>",
         {{5, "<< /F1 9 0 R >>"}, {9, "<< /Type /Font >>"}},
         2,
         {{6, "6 0 obj\n<< /F1 7 0 R >>\nendobj\n"}, {7, "7 0 obj\n<< /Type /Font >>\nendobj\n"}}},
    };
    // The stream lengths expected here are counted from the data: "9 0 R 5 0 R Do" is 14 bytes and
    // is not rewritten, though the same characters in the stream's dictionary would be a
    // reference.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Planned p = plan_for(one_page_pdf("/Resources " + c.resources, c.objs));
        EXPECT_EQ(p.count, c.count);
        for (const auto& [num, text] : c.copies) {
            // Checked before at(), which would throw on a number that was not copied. A failure
            // here leaves the test, so later cases do not run.
            ASSERT_TRUE(p.obj.count(num)) << num;
            EXPECT_EQ(p.obj.at(num), text);
        }
    }
}

// Where a page's resource dictionary comes from.
TEST(ResourcePlan, ResourceDictionarySources) {
    // An empty suffix stands for a page that ends up with no resource dictionary at all.
    struct Case {
        const char* name;
        std::vector<Obj> objs;
        std::vector<std::string> suffixes;
        std::int64_t count;
    };
    // With two pages the copies start at 9, so this font becomes 9 0 R in the results. That is
    // unrelated to the input's object 9, which in some cases is the resource dictionary itself.
    const Obj font{10, "<< /Type /Font >>"};
    // The first list is taken by value, so it can be extended and returned without touching the
    // caller's.
    auto with = [&](std::vector<Obj> objs, std::vector<Obj> more) {
        objs.insert(objs.end(), more.begin(), more.end());
        return objs;
    };
    // A page's own dictionary replaces the inherited one and is not merged with it: in the second
    // case the second page has /F2 and no /F1. A /Resources reference to a missing object gives no
    // suffix and no copy, unlike a missing object named inside a dictionary, which is copied as
    // null.
    const std::vector<Case> cases = {
        {"dictionary object is read, not copied",
         with(two_page_tree("/Resources 9 0 R", "/Resources 9 0 R"),
              {{9, "<< /Font << /F1 10 0 R >> >>"}, font}),
         {" /Resources << /Font << /F1 9 0 R >> >>", " /Resources << /Font << /F1 9 0 R >> >>"},
         1},
        {"inherited from the page tree node",
         with(two_page_tree("", "/Resources << /Font << /F2 10 0 R >> >>",
                            "/Resources << /Font << /F1 10 0 R >> >>"),
              {font}),
         {" /Resources << /Font << /F1 9 0 R >> >>", " /Resources << /Font << /F2 9 0 R >> >>"},
         1},
        {"inherited through a reference on the node",
         with(two_page_tree("", "", "/Resources 9 0 R"),
              {{9, "<< /Font << /F1 10 0 R >> >>"}, font}),
         {" /Resources << /Font << /F1 9 0 R >> >>", " /Resources << /Font << /F1 9 0 R >> >>"},
         1},
        {"nested /Resources of a page entry is not the page's",
         with(two_page_tree("/PieceInfo << /Resources << /Font << /F1 10 0 R >> >> >>", ""),
              {font}),
         {"", ""},
         0},
        {"reference to a missing dictionary", two_page_tree("/Resources 44 0 R", ""), {"", ""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Planned p = plan_for(make_pdf(c.objs));
        // Comparing the whole vector also checks that there is one suffix for each page.
        EXPECT_EQ(p.suffixes, c.suffixes);
        EXPECT_EQ(p.count, c.count);
    }
}

}  // namespace

// A /Resources key inside another entry of a /Pages node ("/Extra <<
// /Resources << >> >>") is not the node's: the page keeps the fonts of the
// real holder further up, in the plan and in the output pdffonts reads.
TEST(ResourcePlan, NestedResourcesKeyIsNotTheNodes) {
    // The page in object 4 has no resources of its own. Its parent 3 has the key only inside
    // /Extra, so the search has to go on to node 2, which holds the font.
    const std::string pdf = make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> >> >>"},
        {3,
         "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Extra << /Resources << >> >> "
         ">>"},
        {4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {6, stream("", "BT /F1 12 Tf 20 100 Td (kept) Tj ET")},
    });
    // Loaded here as well because plan_for does not hand its document back, and the owner recorded
    // for the page is checked directly.
    vellix::PdfDoc doc;
    ASSERT_TRUE(vtest::load_fixture(pdf, doc));
    EXPECT_EQ(doc.pages.at(0).resources_owner, 2);
    const Planned p = plan_for(pdf);
    EXPECT_EQ(p.suffixes.at(0), " /Resources << /Font << /F1 6 0 R >> >>");

    // The plan has been checked by now, so a machine without pdffonts skips only the check of the
    // written file.
    int status = 0;
    vtest::run_command("command -v pdffonts", &status);
    if (status != 0) GTEST_SKIP() << "pdffonts not installed";
    vtest::TempDir dir;
    const std::string in = dir.file("in.pdf", pdf), out = dir.join("out.pdf");
    ASSERT_EQ(vellix_percent(in.c_str(), out.c_str(), 100.0f), 1) << vellix_last_error();
    // The font is listed only if the page's written resources lead to it; had the empty nested
    // dictionary been used, Helvetica would be absent.
    EXPECT_NE(vtest::run_command("timeout 30 pdffonts " + out).find("Helvetica"),
              std::string::npos);
}
