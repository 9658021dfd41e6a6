// Objects whose endobj went missing: a value left open runs on into the next
// object's text and must not be copied; a value that closes is copied as is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "load/doc.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "write/resources.h"

namespace {

struct Copied {
    std::string suffix;  // page 1's resources
    std::string copies;  // every copy, in number order
    std::int64_t count = 0;
};

// Files without a cross-reference table: the objects are found by scanning.
Copied copy_resources(const std::string& pdf) {
    vellix::PdfDoc doc;
    Copied c;
    EXPECT_TRUE(vtest::load_fixture(pdf, doc));
    if (doc.pages.empty()) return c;
    const vellix::ResourcePlan plan = vellix::ResourcePlan::collect(doc, 10);
    c.suffix = plan.resources_suffix(doc, 0);
    c.count = plan.count();
    vellix::ByteBuf out;
    std::vector<std::int64_t> offsets(static_cast<std::size_t>(10 + c.count), -1);
    plan.append_copies(doc, out, offsets);
    c.copies = std::string(out.view());
    return c;
}

const std::string kHead = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
const std::string kTail = "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

// The page's /Resources opens and the page object ends without endobj: the
// page tree node after it would be carried inside. The page inherits the
// node's resources instead.
TEST(OpenValues, PageResourcesLeftOpenCountAsAbsent) {
    const Copied c = copy_resources(
        kHead +
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
        "<< /F9 6 0 R >>\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> "
        ">> >>\nendobj\n"
        "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
        "6 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n" +
        kTail);
    EXPECT_EQ(c.suffix, " /Resources << /Font << /F1 10 0 R >> >>");
    EXPECT_EQ(c.copies,
              "10 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n");
}

// A copied object left open becomes null and what only the swallowed text
// names is not copied; a copied object that closes but lacks endobj keeps
// exactly its value, without what follows it.
TEST(OpenValues, CopiedValueLeftOpenIsNull) {
    const Copied c = copy_resources(
        kHead +
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
        "<< /F1 5 0 R /F2 7 0 R >> >> >>\nendobj\n"
        "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman\n"
        "6 0 obj\n<< /Widths 8 0 R >>\nendobj\n"
        "7 0 obj\n[1 2 3]\n"
        "9 0 obj\n(junk)\nendobj\n"
        "8 0 obj\n[500 500]\nendobj\n" +
        kTail);
    EXPECT_EQ(c.suffix, " /Resources << /Font << /F1 10 0 R /F2 11 0 R >> >>");
    EXPECT_EQ(c.count, 2);
    EXPECT_EQ(c.copies, "10 0 obj\nnull\nendobj\n11 0 obj\n[1 2 3]\nendobj\n");
}

}  // namespace
