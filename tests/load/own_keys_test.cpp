// A key nested inside another entry of a dictionary is not the dictionary's
// own: /Kids, /Type, /Rotate, /MediaBox and /Length each read where a
// nested copy stands first, checked against pdfinfo and qpdf.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "load/object_text.h"
#include "load/page_rotation.h"
#include "load_support.h"
#include "support/fixture.h"

namespace {

using vtest::Obj;

// Feeds the loader small PDFs in which a key such as /Rotate also stands inside a nested
// dictionary, with a value that does not hold for the outer one. A table gives the objects of each
// file and the page count, size and rotation they should yield; the loop builds the PDF, loads it
// and compares. The same file then goes to pdfinfo, and to qpdf where a stream is checked, so
// other readers confirm the numbers when both tools are installed.
const Obj kCatalog{1, "<< /Type /Catalog /Pages 2 0 R >>"};
const Obj kPages{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};

// Content whose string holds the keyword: only its /Length tells where the
// data ends.
const std::string kData = "BT /F1 9 Tf (endstream) Tj ET";

struct Case {
    const char* name;
    std::vector<Obj> objs;
    int pages;
    double width, height;  // page 1
    int rotate;            // page 1, effective
    int stream = 0;        // an object whose stored data is compared, or 0
};

// Makes a path one word for the shell; the path must hold no single quote of its own, which would
// end the quoting early.
std::string quote(const std::string& s) {
    return "'" + s + "'";
}

// pdfinfo's page count, page 1 size and rotation: "N W H R", or "" when it
// cannot read the file.
std::string pdfinfo_view(const std::string& path) {
    // The smatch objects below point into this string, so it has to be a named variable that
    // outlives them. With -f and -l pdfinfo prints size and rotation beside the page number, the
    // form the patterns look for.
    const std::string out =
        vtest::run_command("timeout 60 pdfinfo -f 1 -l 1 " + quote(path) + " 2>/dev/null");
    std::smatch n, size, rot;
    if (!std::regex_search(out, n, std::regex("Pages: +([0-9]+)")) ||
        !std::regex_search(out, size, std::regex("Page +1 size: +([0-9.]+) x ([0-9.]+) pts")) ||
        !std::regex_search(out, rot, std::regex("Page +1 rot: +([0-9]+)")))
        return "";
    return n[1].str() + " " + size[1].str() + " " + size[2].str() + " " + rot[1].str();
}

TEST(OwnKeys, NestedKeysAreNotTheDictionarys) {
    const Case cases[] = {
        {"nested /Kids",
         {kCatalog,
          {2, "<< /Type /Pages /Extra << /Kids [4 0 R] >> /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"},
          {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 600] >>"}},
         1,
         300,
         400,
         0},
        {"nested /Type after the catalog's own",
         {{1, "<< /Type /Catalog /Pages 2 0 R /Extra << /Type /Pages >> >>"},
          kPages,
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"}},
         1,
         300,
         400,
         0},
        {"nested /Rotate on a page",
         {kCatalog,
          kPages,
          {3,
           "<< /Type /Page /Parent 2 0 R /PieceInfo << /X << /Rotate 90 >> >> "
           "/MediaBox [0 0 300 400] >>"}},
         1,
         300,
         400,
         0},
        {"nested /Rotate on a node",
         {kCatalog,
          {2, "<< /Type /Pages /Extra << /Rotate 90 >> /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"}},
         1,
         300,
         400,
         0},
        {"nested /MediaBox",
         {kCatalog,
          kPages,
          {3,
           "<< /Type /Page /Parent 2 0 R /PieceInfo << /MediaBox [0 0 100 100] >> "
           "/MediaBox [0 0 300 400] >>"}},
         1,
         300,
         400,
         0},
        {"nested /Length",
         {kCatalog,
          kPages,
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R >>"},
          {4, vtest::stream("/DecodeParms << /Length 3 >>", kData)}},
         1,
         300,
         400,
         0,
         4},
    };
    int tools = 0;
    // The && makes the status non-zero when either tool is missing, and the loop then skips both
    // outside checks.
    vtest::run_command("command -v pdfinfo && command -v qpdf", &tools);
    const vtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = vtest::make_pdf(c.objs);
        const auto l = ltest::load(pdf);
        ASSERT_TRUE(l.ok) << l.error;
        ASSERT_EQ(static_cast<int>(l.doc.pages.size()), c.pages);
        const vellix::PageInfo& p = l.doc.pages[0];
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        // p.rotate holds just the inherited turn, so the page's object goes in as well for its own
        // /Rotate. The two nested /Rotate cases would show 90 here if the inner key were read.
        const int rotate =
            static_cast<int>(vellix::effective_rotation(l.doc, l.doc.find(p.obj_num), p));
        EXPECT_EQ(rotate, c.rotate);
        std::string data;
        if (c.stream != 0) {
            // In the /Length case the true data is 29 bytes. If the nested 3 were used, no
            // endstream would follow it, and the search for the first one would stop inside the
            // string, after 13 bytes.
            const vellix::Bytes b = vellix::stream_data(l.doc, *l.doc.find(c.stream));
            data.assign(b.begin(), b.end());
            EXPECT_EQ(data, kData);
        }
        if (tools != 0) continue;
        const std::string path = dir.file("case.pdf", pdf);
        char want[64];
        // The comparison is between texts: %g writes 300.0 as 300, so the first case gives "1 300
        // 400 0".
        std::snprintf(want, sizeof want, "%d %g %g %d", c.pages, c.width, c.height, c.rotate);
        EXPECT_EQ(pdfinfo_view(path), want);
        if (c.stream != 0) {
            EXPECT_EQ(
                vtest::run_command("timeout 60 qpdf --show-object=" + std::to_string(c.stream) +
                                   " --raw-stream-data " + quote(path)),
                data);
        }
    }
}

}  // namespace
