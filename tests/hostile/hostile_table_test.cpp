// The table of hand-made hostile files: each with the report or message the
// page-size call gives and the result of scaling it to A4. Beyond these
// expectations every call is checked by call_check (input untouched, a failed
// call leaves an earlier output alone, a written output is a sound PDF).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "hostile/call_check.h"
#include "hostile/hostile_pdfs.h"
#include "support/fixture.h"

namespace {

using vhostile::digits;

const char kLetter1[] = R"({"width_pt":612,"height_pt":792,"page":1,"size":"Letter"})";
// The default box of a page without a usable one.
const char kDefault1[] = R"({"width_pt":595,"height_pt":842,"page":1,"size":"A4"})";
const char kBroken[] =
    "could not resolve the page tree (obj 2 is not a /Pages or /Page object, or tree is broken)";

// A page tree a million levels deep, in the sanitizer build too.
constexpr int kDeepLevels = 1'000'000;

struct HostileCase {
    const char* name;
    std::function<std::string()> make;
    int page;
    std::string report;  // page size: the JSON text, or the message
    std::string scaled;  // scaling: "" for success, or the message
    bool scale = true;   // false where another case scales the same file
    // gtest prints a parameter it cannot format as its raw bytes, padding included.
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

std::string one_page_with(const std::string& page_entries) {
    vhostile::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R " + page_entries + " >>");
    return b.finish();
}

std::string nested(const std::string& token, int depth) {
    std::string s;
    s.reserve(token.size() * static_cast<std::size_t>(depth));
    for (int i = 0; i < depth; ++i) s += token;
    return s;
}

// The catalog written under the given header number, and named /Root 1.
std::string catalog_numbered(const std::string& num) {
    vhostile::PdfBuilder b;
    b.raw(num + " 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, vhostile::page_body());
    return b.finish();
}
const char kNoCatalog[] = "catalog (obj 1) has no /Pages reference";

const HostileCase kCases[] = {
    {"DeepTree", [] { return vhostile::deep_page_tree(kDeepLevels); }, 1, kLetter1, ""},
    {"Kids1M", [] { return vhostile::wide_kids(1'000'000); }, 1'000'000,
     R"({"width_pt":612,"height_pt":792,"page":1000000,"size":"Letter"})", ""},
    {"Kids1MPastEnd", [] { return vhostile::wide_kids(1'000'000); }, 1'000'001,
     "page 1000001 out of range (document has 1000000 pages)", "", false},
    {"PagesCycle", vhostile::pages_cycle, 1, kBroken, kBroken},
    {"ObjStmN100000Stored", [] { return vhostile::objstm_claiming(100'000, false); }, 1, kLetter1,
     ""},
    {"ObjStmN100000Flate", [] { return vhostile::objstm_claiming(100'000, true); }, 1, kLetter1,
     ""},
    {"CorruptObjStm10000", [] { return vhostile::corrupt_objstms(10'000); }, 1, kLetter1, ""},
    {"Length2Pow62", [] { return vhostile::content_with_length("4611686018427387904"); }, 1,
     kLetter1, ""},
    {"LengthInt64Max", [] { return vhostile::content_with_length("9223372036854775807"); }, 1,
     kLetter1, ""},
    {"LengthNegative", [] { return vhostile::content_with_length("-9223372036854775808"); }, 1,
     kLetter1, ""},
    {"Length400Digits", [] { return vhostile::content_with_length(digits(400)); }, 1, kLetter1, ""},
    {"ZipBombContent", [] { return vhostile::zip_bomb_page(std::uint64_t{64} << 20); }, 1, kLetter1,
     ""},
    {"ObjStmZipBomb", [] { return vhostile::objstm_bomb(std::uint64_t{64} << 20); }, 1, kLetter1,
     ""},
    // 2,100 pages of 1 MiB each pass the 2 GiB the output image may reach.
    {"ManySmallBombs", [] { return vhostile::many_bombs(2100, std::uint64_t{1} << 20); }, 1,
     kLetter1, "failed to build output"},
    {"MediaBox400Digits", [] { return one_page_with("/MediaBox [0 0 " + digits(400) + " 792]"); },
     1, kDefault1, ""},
    {"MediaBoxMinus400Digits",
     [] { return one_page_with("/MediaBox [-" + digits(400) + " 0 612 792]"); }, 1, kDefault1, ""},
    {"MediaBox400FractionDigits",
     [] { return one_page_with("/MediaBox [0 0 612." + std::string(400, '0') + " 792]"); }, 1,
     kLetter1, ""},
    // Nesting a million deep, closed and unclosed, in the page and in an
    // object its resources name.
    {"NestedDicts1M",
     [] {
         return one_page_with("/MediaBox [0 0 612 792] /Resources << /Font " +
                              nested("<<", 1'000'000) + nested(">>", 1'000'000) + " >>");
     },
     1, kLetter1, ""},
    {"UnclosedDicts1M",
     [] { return one_page_with("/MediaBox [0 0 612 792] /Resources " + nested("<<", 1'000'000)); },
     1, kLetter1, ""},
    {"NestedArraysInResource1M",
     [] {
         vhostile::PdfBuilder b;
         b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         b.add(3, vhostile::page_body("/Resources << /ExtGState << /G0 4 0 R >> >>"));
         b.add(4, "<< /Type /ExtGState /D " + nested("[", 1'000'000) + "5 0 R" +
                      nested("]", 1'000'000) + " >>");
         b.add(5, "<< /Type /ExtGState >>");
         return b.finish();
     },
     1, kLetter1, ""},
    // Resources reaching a chain of a million objects, each naming the next.
    {"ResourceChain1M",
     [] {
         vhostile::PdfBuilder b;
         b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         b.add(3, vhostile::page_body("/Resources << /ExtGState << /G0 4 0 R >> >>"));
         for (int k = 4; k < 1'000'004; ++k)
             b.add(k, "<< /Next " + std::to_string(k + 1) + " 0 R >>");
         return b.finish();
     },
     1, kLetter1, ""},
    {"Rotate400Digits",
     [] { return one_page_with("/MediaBox [0 0 612 792] /Rotate " + digits(400)); }, 1, kLetter1,
     ""},
    {"Kid400Digits",
     [] {
         vhostile::PdfBuilder b;
         b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.add(2, "<< /Type /Pages /Kids [" + digits(400) + " 0 R 3 0 R] /Count 2 >>");
         b.add(3, vhostile::page_body());
         return b.finish();
     },
     1, kBroken, kBroken},
    // The catalog's header number spells no object 1 (2^64 + 1 would wrap to it).
    {"Header400Digits", [] { return catalog_numbered(digits(400)); }, 1, kNoCatalog, kNoCatalog},
    {"Header2Pow64Plus1", [] { return catalog_numbered("18446744073709551617"); }, 1, kNoCatalog,
     kNoCatalog},
    {"StartxrefAndPrev400Digits",
     [] {
         vhostile::PdfBuilder b;
         b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         b.add(3, vhostile::page_body());
         return b.finish("/Root 1 0 R /Prev " + digits(400), digits(400));
     },
     1, kLetter1, ""},
    {"ObjStmNFirst400Digits",
     [] {
         vhostile::PdfBuilder b;
         b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
         b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         b.add(4,
               vhostile::stream_body("/Type /ObjStm /N " + digits(400) + " /First " + digits(400),
                                     "3 0 " + vhostile::page_body()));
         return b.finish();
     },
     1, kBroken, kBroken},
    // Sharing: 20,000 names of one object took half a minute while each
    // name re-read what it named.
    {"SharedApStates20000", [] { return vhostile::shared_ap_states(20'000); }, 1, kLetter1, ""},
    {"SharedApDict20000", [] { return vhostile::shared_ap_dict(20'000); }, 1, kLetter1, ""},
    {"SharedAnnots20000", [] { return vhostile::shared_annots(20'000); }, 20'000,
     R"({"width_pt":612,"height_pt":792,"page":20000,"size":"Letter"})", ""},
    // The same with each page placed its own way: the pages cannot all share
    // the written annotations, and copying them for each would be quadratic.
    {"SharedAnnotsPlacedApart20000", [] { return vhostile::shared_annots(20'000, true); }, 20'000,
     R"({"width_pt":612,"height_pt":792,"page":20000,"size":"Letter"})", ""},
    {"RepeatedPage100000", [] { return vhostile::repeated_page(100'000, 100'000); }, 100'000,
     R"({"width_pt":612,"height_pt":792,"page":100000,"size":"Letter"})", ""},
};

class HostileTable : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileTable, ReportAndScaling) {
    const HostileCase& c = GetParam();
    vtest::TempDir dir;
    const std::string in = dir.file("in.pdf", c.make());
    const vhostile::Outcome size = vhostile::page_size(in, c.page);
    EXPECT_EQ(size.text, c.report);
    if (!c.scale) return;
    const vhostile::Outcome scaled = vhostile::scale_a4(in, dir.join("out.pdf"));
    EXPECT_EQ(scaled.ok ? "" : scaled.text, c.scaled);
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
