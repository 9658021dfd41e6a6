// Visible annotations drawn into the page's form, their appearances copied
// under fresh names, and the page's transparency group carried into the form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "base/error.h"
#include "load/doc.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "support/ppm.h"
#include "write/scale_doc.h"

namespace {

using vellix::ScaleMode;
using vellix::ScaleTarget;
using vtest::Obj;
using vtest::stream;

// Percent 1.0 leaves the page its own size, so the numbers in the expected cm operators come from
// the annotations' geometry and the page's rotation, not from scaling.
const ScaleTarget kSame{ScaleMode::Percent, 0, 0, 1.0};

// A failed load or build is recorded as a test failure and gives an empty string. object, data_of
// and dict_of turn an empty string into empty text, so a caller may chain them without checking
// first.
std::string build(const std::string& pdf, const ScaleTarget& target = kSame) {
    vellix::PdfDoc doc;
    if (const auto loaded = vtest::load_fixture(pdf, doc); !loaded) {
        ADD_FAILURE() << loaded.message();
        return {};
    }
    vellix::ByteBuf out;
    if (!vellix::build_output(doc, target, out)) {
        ADD_FAILURE() << vellix::error_text();
        return {};
    }
    // Copied into a string of its own, since out ends with this function.
    return std::string(out.view());
}

// Object num of an output, from its header to its "endobj" line.
std::string object(const std::string& out, int num) {
    // The leading line feed anchors the number to the start of a line; without it, asking for
    // object 4 could match "14 0 obj".
    const std::string head = "\n" + std::to_string(num) + " 0 obj\n";
    const std::size_t at = out.find(head);
    if (at == std::string::npos) return {};
    const std::size_t end = out.find("\nendobj\n", at + 1);
    // Starts after the leading line feed, so the text begins with the number itself. If no
    // "endobj" line follows, the length overshoots and substr gives the rest of the output.
    return out.substr(at + 1, end - at - 1);
}

// The data of a stream object's text.
std::string data_of(const std::string& obj) {
    // The first "stream" line opens the data and the last "endstream" closes it, so data holding
    // either word does not cut the result short.
    const std::size_t s = obj.find("stream\n");
    const std::size_t e = obj.rfind("\nendstream");
    // The 7 is the length of "stream" and its line feed. An end before s + 7 means the two
    // keywords share one line feed; the length would wrap around, so this gives empty text
    // instead.
    if (s == std::string::npos || e == std::string::npos || e < s + 7) return {};
    return obj.substr(s + 7, e - s - 7);
}

// The dictionary of a stream object's text.
std::string dict_of(const std::string& obj) {
    // Whatever stands between the closing ">>" and the keyword is part of the result: the tests
    // expect a space there for a page's form and a line feed for a copied appearance. An object
    // without a stream gives an empty string.
    const std::size_t s = obj.find("<<");
    const std::size_t e = obj.find("stream\n");
    return s == std::string::npos || e == std::string::npos ? std::string() : obj.substr(s, e - s);
}

// One page of 612 x 792 drawing "0 g" (object 4), with page entries and
// further objects from 10 on.
std::string page_pdf(const std::string& entries, const std::vector<Obj>& more) {
    // The content stream goes first and the extra objects follow. A test that needs other content,
    // or none, calls one_page_pdf or make_pdf itself.
    std::vector<Obj> objs = {{4, stream("", "0 g")}};
    objs.insert(objs.end(), more.begin(), more.end());
    return vtest::one_page_pdf("/MediaBox [0 0 612 792] /Contents 4 0 R " + entries, objs);
}

// The entries have to bring the /BBox; a test leaves it out to get an appearance that cannot be
// placed. The default data sets a colour and paints nothing, which is enough where only bytes are
// compared.
std::string appearance(const std::string& entries, const std::string& data = "0 0 1 rg") {
    return stream("/Type /XObject /Subtype /Form " + entries, data);
}

// Without a drawable annotation the output is that of the same page without
// /Annots: byte for byte.
std::string without_annots(const std::string& entries) {
    return build(page_pdf(entries, {}));
}

// The data of page 1's form: its content, a line feed and the annotations'
// operators. In a one-page output the form is object 4.
TEST(Annotations, DrawnAfterTheContentWithTheRectMapping) {
    // The expected cm follows one rule: the /BBox is taken through the appearance's /Matrix, the
    // upright box around the result is measured, and that box is scaled and moved onto the sorted
    // /Rect. The /Matrix itself is not part of the cm, because Do applies it.
    struct Case {
        const char* name;
        std::string annots;  // the page's /Annots value
        std::vector<Obj> objs;
        std::string data;    // the form's data
        std::string suffix;  // the end of the form's dictionary
    };
    // Backwards rectangle: [10 10 110 60] turned by the matrix spans x -60 to -10 and y 10 to 110.
    // The sorted /Rect starts at 200 300 with the same size, so the shift is 200 + 60 = 260 and
    // 300 - 10 = 290. Larger rectangle: the turned box is 50 x 100 from x = -50, the /Rect 75 x
    // 150, so the scale is 1.5 and the shift 1.5 * 50 = 75. Flags: 2 hides, 32 is no-view (36 = 32
    // + 4), while 1 and 4 still draw. "#65" is "e", so /Y#65s means /Yes.
    const std::vector<Case> cases = {
        {"text field value appearance",
         "[10 0 R]",
         {{10,
           "<< /Type /Annot /Subtype /Widget /FT /Tx /V (Ada) /F 4 /Rect [100 700 300 720] "
           "/P 3 0 R /AP << /N 11 0 R >> >>"},
          {11, appearance("/BBox [0 0 200 20]", "/Tx BMC 2 6 Td (Ada) Tj EMC")}},
         "0 g\nq 1 0 0 1 100 700 cm /Ap0 Do Q",
         "/Resources << /XObject << /Ap0 6 0 R >> >> >>"},
        {"stamp turned by its matrix, rectangle written backwards",
         "[10 0 R]",
         {{10, "<< /Subtype /Stamp /Rect [250 400 200 300] /AP << /N 11 0 R >> >>"},
          {11, appearance("/BBox [10 10 110 60] /Matrix [0 1 -1 0 0 0]")}},
         "0 g\nq 1 0 0 1 260 290 cm /Ap0 Do Q",
         "/Resources << /XObject << /Ap0 6 0 R >> >> >>"},
        {"appearance scaled onto a larger rectangle",
         "[10 0 R]",
         {{10, "<< /Subtype /Stamp /Rect [0 0 75 150] /AP << /N 11 0 R >> >>"},
          {11, appearance("/BBox [0 0 100 50] /Matrix [0 1 -1 0 0 0]")}},
         "0 g\nq 1.5000 0 0 1.5000 75 0 cm /Ap0 Do Q",
         "/Resources << /XObject << /Ap0 6 0 R >> >> >>"},
        {"checkbox state chosen by /AS",
         "[10 0 R]",
         {{10,
           "<< /Subtype /Widget /FT /Btn /AS /Off /Rect [50 50 60 60] "
           "/AP << /N << /Yes 11 0 R /Off 12 0 R >> /D << /Yes 11 0 R >> >> >>"},
          {11, appearance("/BBox [0 0 10 10]", "0 0 m 10 10 l S")},
          {12, appearance("/BBox [0 0 20 20]")}},
         "0 g\nq 0.5000 0 0 0.5000 50 50 cm /Ap0 Do Q",
         "/Resources << /XObject << /Ap0 6 0 R >> >> >>"},
        {"state name written with an escape",
         "[10 0 R]",
         {{10,
           "<< /Subtype /Widget /AS /Y#65s /Rect [50 50 60 60] "
           "/AP << /N << /Off 12 0 R /Yes 11 0 R >> >> >>"},
          {11, appearance("/BBox [0 0 10 10]")},
          {12, appearance("/BBox [0 0 20 20]")}},
         "0 g\nq 1 0 0 1 50 50 cm /Ap0 Do Q",
         "/Resources << /XObject << /Ap0 6 0 R >> >> >>"},
        {"hidden and no-view annotations skipped, the visible ones kept in order",
         "[10 0 R 11 0 R 12 0 R 13 0 R]",
         {{10, "<< /F 2 /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},
          {11, "<< /F 4 /Rect [0 0 10 10] /AP << /N 21 0 R >> >>"},
          {12, "<< /F 36 /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},
          {13, "<< /F 1 /Rect [5 5 15 15] /AP << /N 20 0 R >> >>"},
          {20, appearance("/BBox [0 0 10 10]")},
          {21, appearance("/BBox [0 0 10 10]")}},
         "0 g\nq 1 0 0 1 0 0 cm /Ap0 Do Q\nq 1 0 0 1 5 5 cm /Ap1 Do Q",
         "/Resources << /XObject << /Ap0 6 0 R /Ap1 7 0 R >> >> >>"},
        {"appearance reached through several objects",
         "30 0 R",
         {{30, "[31 0 R]"},
          {31, "<< /Subtype /Widget /AS /On /Rect [0 0 10 10] /AP 32 0 R >>"},
          {32, "<< /N 33 0 R >>"},
          {33, "<< /On 34 0 R /Off 35 0 R >>"},
          {34, appearance("/BBox [0 0 10 10]")},
          {35, appearance("/BBox [0 0 10 10]")}},
         "0 g\nq 1 0 0 1 0 0 cm /Ap0 Do Q",
         "/Resources << /XObject << /Ap0 6 0 R >> >> >>"},
        {"one annotation listed twice is drawn twice",
         "[10 0 R 10 0 R]",
         {{10, "<< /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},
          {20, appearance("/BBox [0 0 10 10]")}},
         "0 g\nq 1 0 0 1 0 0 cm /Ap0 Do Q\nq 1 0 0 1 0 0 cm /Ap0 Do Q",
         "/Resources << /XObject << /Ap0 6 0 R >> >> >>"},
        {"one appearance shared by two annotations gets one name",
         "[10 0 R 11 0 R]",
         {{10, "<< /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},
          {11, "<< /Rect [20 0 30 10] /AP << /N 20 0 R >> >>"},
          {20, appearance("/BBox [0 0 10 10]")}},
         "0 g\nq 1 0 0 1 0 0 cm /Ap0 Do Q\nq 1 0 0 1 20 0 cm /Ap0 Do Q",
         "/Resources << /XObject << /Ap0 6 0 R >> >> >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = build(page_pdf("/Annots " + c.annots, c.objs));
        // Objects 1 to 5 are the catalog, the page tree, the page, its form and the page's own
        // drawing, so the first copied object is 6, as in the expected /Ap0 6 0 R.
        const std::string form = object(out, 4);
        EXPECT_EQ(data_of(form), c.data);
        const std::string dict = dict_of(form);
        // The space after the number matters: without it a length of 12 would also match 123. The
        // length has to count the added operators as well as the page's content.
        EXPECT_NE(dict.find("/Length " + std::to_string(c.data.size()) + " "), std::string::npos)
            << dict;
        // The extra character is the space before "stream". Taking the smaller size keeps the
        // subtraction from wrapping when the dictionary is shorter than the suffix, so that case
        // fails as a plain mismatch.
        EXPECT_EQ(dict.substr(dict.size() - std::min(dict.size(), c.suffix.size() + 1)),
                  c.suffix + " ");
        // The annotations themselves stay behind.
        EXPECT_EQ(out.find("/Annot"), std::string::npos);
        // Only the first case's annotation has a /Type, but each one has a /Rect, so this is the
        // check that would catch a copied annotation in the other cases.
        EXPECT_EQ(out.find("/Rect"), std::string::npos);
    }
}

// An annotation that cannot be drawn must leave no trace at all: no operator, no resource name, no
// copied object and no shifted object number.
TEST(Annotations, WhatAViewerDoesNotDrawChangesNothing) {
    // A rectangle that could be drawn on, so that a case using it is skipped for the reason its
    // name gives and not for its /Rect.
    const std::string rect = "/Rect [0 0 10 10] ";
    struct Case {
        const char* name;
        std::string annots;
        std::vector<Obj> objs;
    };
    // /F 6 is hidden (2) plus print (4), and the hidden bit wins. The flat cases have a width or
    // height of zero, for which no scale onto the rectangle exists. The reference to itself also
    // checks that following references comes to an end.
    const std::vector<Case> cases = {
        {"link without appearance", "[10 0 R]", {{10, "<< /Subtype /Link " + rect + ">>"}}},
        {"hidden", "[10 0 R]", {{10, "<< /F 6 " + rect + "/AP << /N 11 0 R >> >>"}}},
        {"no view", "[10 0 R]", {{10, "<< /F 32 " + rect + "/AP << /N 11 0 R >> >>"}}},
        {"states without /AS",
         "[10 0 R]",
         {{10, "<< " + rect + "/AP << /N << /On 11 0 R >> >> >>"}}},
        {"/AS naming no state",
         "[10 0 R]",
         {{10, "<< /AS /Maybe " + rect + "/AP << /N << /On 11 0 R >> >> >>"}}},
        {"appearance that is no stream",
         "[10 0 R]",
         {{10, "<< " + rect + "/AP << /N 12 0 R >> >>"}}},
        {"missing appearance", "[10 0 R]", {{10, "<< " + rect + "/AP << /N 99 0 R >> >>"}}},
        {"flat rectangle", "[10 0 R]", {{10, "<< /Rect [5 0 5 10] /AP << /N 11 0 R >> >>"}}},
        {"rectangle of three numbers",
         "[10 0 R]",
         {{10, "<< /Rect [0 0 10] /AP << /N 11 0 R >> >>"}}},
        {"flat bounding box", "[10 0 R]", {{10, "<< " + rect + "/AP << /N 13 0 R >> >>"}}},
        {"matrix that flattens the box",
         "[10 0 R]",
         {{10, "<< " + rect + "/AP << /N 14 0 R >> >>"}}},
        {"appearance without a box", "[10 0 R]", {{10, "<< " + rect + "/AP << /N 15 0 R >> >>"}}},
        {"annotation reference to itself", "[10 0 R]", {{10, "10 0 R"}}},
        {"/Annots not an array", "10 0 R", {{10, "<< " + rect + "/AP << /N 11 0 R >> >>"}}},
    };
    // Object 11 is a sound appearance, so cases pointing to it fail on the annotation's side. 12
    // is a dictionary without a stream, 13 has no height, the matrix of 14 sends each y to 0, and
    // 15 has no /BBox. Number 99, used above, is defined nowhere.
    const std::vector<Obj> shared = {
        {11, appearance("/BBox [0 0 10 10]")},
        {12, "<< /BBox [0 0 10 10] >>"},
        {13, appearance("/BBox [0 0 10 0]")},
        {14, appearance("/BBox [0 0 10 10] /Matrix [1 0 0 0 0 0]")},
        {15, appearance("")},
    };
    const std::string plain = without_annots("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Obj> objs = c.objs;
        // Each case gets the whole set; objects that nothing drawn refers to do not reach the
        // output, so the surplus cannot disturb the comparison.
        objs.insert(objs.end(), shared.begin(), shared.end());
        // Compares whole files, so object numbers and the trailer count too. Two failed builds
        // would compare equal as empty strings, but build has already recorded the failure by
        // then.
        EXPECT_EQ(build(page_pdf("/Annots " + c.annots, objs)), plain);
    }
}

// The names go into the page's own /XObject dictionary, wherever it is, and
// never collide with a name the page has.
TEST(Annotations, AppearanceNamesMergedIntoTheResources) {
    // Each case gives the page's resources as the input writes them and the text expected in the
    // form, where the original spacing is kept and the new name is added at the end of /XObject.
    struct Case {
        const char* name;
        std::string resources;  // page entry
        std::vector<Obj> objs;
        std::string suffix;  // " /Resources .." of the form
    };
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string image = stream(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
        "/ColorSpace /DeviceGray /BitsPerComponent 8",
        "\x80");
    // In the last case "#70" is "p", so the page uses /Ap0 and /Apx1. The first rules out the
    // prefix Ap and the second rules out Apx, even though /Apx0 itself is free, which leads to
    // /Apxx0. Both page names point to one image and so both become 6 0 R.
    const std::vector<Case> cases = {
        {"no /XObject entry",
         "/Resources << /Font << /F1 20 0 R >> >>",
         {{20, font}},
         " /Resources << /Font << /F1 6 0 R >> /XObject << /Ap0 7 0 R >> >>"},
        {"inline /XObject dictionary, no spaces",
         "/Resources <</XObject<</Im1 20 0 R>>>>",
         {{20, image}},
         " /Resources <</XObject<</Im1 6 0 R /Ap0 7 0 R >>>>"},
        {"/XObject by reference gets a merged inline copy",
         "/Resources << /XObject 21 0 R >>",
         {{20, image}, {21, "<< /Im1 20 0 R >>"}},
         " /Resources << /XObject << /Im1 7 0 R /Ap0 8 0 R >> >>"},
        {"resources by reference",
         "/Resources 21 0 R",
         {{21, "<< /ProcSet [/PDF] >>"}},
         " /Resources << /ProcSet [/PDF] /XObject << /Ap0 6 0 R >> >>"},
        {"names the page uses are avoided",
         "/Resources << /XObject << /Ap0 20 0 R /A#70x1 20 0 R >> >>",
         {{20, image}},
         " /Resources << /XObject << /Ap0 6 0 R /A#70x1 6 0 R /Apxx0 7 0 R >> >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Obj> objs = c.objs;
        // The same annotation and appearance, 10 and 11, serve all cases, so a case may not use
        // these numbers for its own objects.
        objs.push_back({10, "<< /Rect [0 0 10 10] /AP << /N 11 0 R >> >>"});
        objs.push_back({11, appearance("/BBox [0 0 10 10]")});
        const std::string form =
            dict_of(object(build(page_pdf(c.resources + " /Annots [10 0 R]", objs)), 4));
        // The closing ">>" after the suffix shows that /Resources is the last entry of the form's
        // dictionary and that nothing follows the merged name.
        EXPECT_NE(form.find(c.suffix + " >> "), std::string::npos) << form;
    }
}

// Objects reached only through annotations come after everything the
// resources reach, in the order first met; the appearance's own resources
// travel with it, back-pointers to pages do not.
TEST(Annotations, AppearancesCopiedAfterTheResources) {
    // Numbers expected here: 6 is font 20, 7 its descriptor 21, 8 the appearance 11 and 9 font 22.
    // The appearance names /F1 as well, which must resolve to the 6 already given and not to a
    // second copy.
    const std::string out = build(page_pdf(
        "/Resources << /Font << /F1 20 0 R >> >> /Annots [10 0 R]",
        {{10, "<< /Rect [0 0 10 10] /P 3 0 R /AP << /N 11 0 R >> >>"},
         {11, stream("/BBox [0 0 10 10] /Resources << /Font << /F1 20 0 R /F2 22 0 R >> >> "
                     "/P 3 0 R",
                     "BT /F2 9 Tf (x) Tj ET")},
         {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 21 0 R >>"},
         {21, "<< /Type /FontDescriptor /FontName /Helvetica >>"},
         {22, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}}));
    EXPECT_NE(object(out, 6).find("/BaseFont /Helvetica /FontDescriptor 7 0 R"), std::string::npos);
    EXPECT_NE(object(out, 7).find("/Type /FontDescriptor"), std::string::npos);
    // No /Subtype in the input: Do needs a form, so the copy says it is one.
    EXPECT_EQ(dict_of(object(out, 8)),
              "<< /BBox [0 0 10 10] /Resources << /Font << /F1 6 0 R /F2 9 0 R >> >> "
              "/P null /Subtype /Form /Length 21 >>\n");
    EXPECT_NE(object(out, 9).find("/BaseFont /Courier"), std::string::npos);
    // Font 22 is the last object copied. A number 10 would mean that the annotation, or the page
    // behind a /P entry, had been brought along.
    EXPECT_EQ(object(out, 10), "");
    // /Size is one more than the highest object number, here 9 + 1.
    EXPECT_NE(out.find("trailer\n<< /Size 10 "), std::string::npos);
}

// Annotations start from the state the content started with: what it left
// open is closed first; content that would swallow the operators (an open
// string) leaves them to the new page.
TEST(Annotations, ContentLeftOpenIsClosedFirst) {
    const std::vector<Obj> annot = {{10, "<< /Rect [0 0 10 10] /AP << /N 11 0 R >> >>"},
                                    {11, appearance("/BBox [0 0 10 10]")}};
    // Builds the page with the given text as object 4; page_pdf cannot be used because its content
    // is fixed.
    const auto with_content = [&](const std::string& data) {
        std::vector<Obj> objs = annot;
        objs.push_back({4, stream("", data)});
        return build(
            vtest::one_page_pdf("/MediaBox [0 0 612 792] /Contents 4 0 R /Annots [10 0 R]", objs));
    };
    // What was opened last is closed first: BT lies inside q, so ET comes before Q. Without that Q
    // the annotation would be drawn under the content's scale of 2.
    EXPECT_EQ(data_of(object(with_content("q 2 0 0 2 0 0 cm BT (a) Tj"), 4)),
              "q 2 0 0 2 0 0 cm BT (a) Tj\nET\nQ\nq 1 0 0 1 0 0 cm /Ap0 Do Q");
    const std::string open = with_content("BT (a) Tj (open");
    // The form keeps its content exactly as it was. Operators written after the open string would
    // be read as part of that string and draw nothing.
    EXPECT_EQ(data_of(object(open, 4)), "BT (a) Tj (open");
    // The page first draws the form as /F0, then sets up the same placement and clips to the page
    // box before drawing the annotation, since outside the form its /BBox no longer clips. The
    // outer q and Q keep that clip to the annotations.
    EXPECT_EQ(data_of(object(open, 5)),
              "q 1 0 0 1 0 0 cm /F0 Do Q\nq 1 0 0 1 0 0 cm 0 0 612 792 re W n\n"
              "q 1 0 0 1 0 0 cm /Ap0 Do Q\nQ");
}

// Pages sharing one /Annots array each draw it, under names that fit each
// page's own resources, from one copy of the appearance.
TEST(Annotations, SharedArrayDrawnOnEveryPage) {
    // The three pages have no /Contents, so the forms' data starts with the line feed that
    // separates content from annotations.
    const std::string shared = "/MediaBox [0 0 612 792] /Annots 20 0 R";
    // Each page takes three numbers (page, form, drawing): 3 to 5, 6 to 8 and 9 to 11. The first
    // page already uses /Ap0, so there the annotation becomes /Apx0; the other two pages are free
    // to use /Ap0.
    const std::string out = build(vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /Parent 2 0 R " + shared +
                " /Resources << /XObject << /Ap0 22 0 R >> >> >>"},
        {4, "<< /Type /Page /Parent 2 0 R " + shared + " >>"},
        {5, "<< /Type /Page /Parent 2 0 R " + shared + " /Rotate 90 >>"},
        {20, "[21 0 R]"},
        {21, "<< /F 16 /Rect [0 0 10 10] /AP << /N 22 0 R >> >>"},
        {22, appearance("/BBox [0 0 10 10]")},
    }));
    // Forms are objects 4, 7 and 10; the one copy is object 12.
    EXPECT_EQ(data_of(object(out, 4)), "\nq 1 0 0 1 0 0 cm /Apx0 Do Q");
    // The page's own /Ap0 and the annotation lead to the same input object 22, so both names point
    // to the one copy.
    EXPECT_NE(object(out, 4).find("/XObject << /Ap0 12 0 R /Apx0 12 0 R >>"), std::string::npos);
    EXPECT_EQ(data_of(object(out, 7)), "\nq 1 0 0 1 0 0 cm /Ap0 Do Q");
    // /F 16 is NoRotate, which matters on the page with /Rotate 90 alone. A quarter turn about the
    // upper-left corner (0, 10) sends (x, y) to (10 - y, 10 + x), which is the matrix 0 1 -1 0 10
    // 10.
    EXPECT_EQ(data_of(object(out, 10)), "\nq 0 1 -1 0 10 10 cm /Ap0 Do Q");
    EXPECT_NE(out.find("trailer\n<< /Size 13 "), std::string::npos);
}

// A rotated page's annotations are drawn in its own coordinates, so the
// form's matrix turns them with it; a NoRotate one is turned back about its
// rectangle's upper-left corner and stays upright.
TEST(Annotations, RotatedPage) {
    // Two annotations with the same rectangle and appearance differ in the NoRotate bit only: 20
    // is 16 + 4.
    const std::vector<Obj> objs = {
        {10, "<< /Rect [100 700 300 720] /AP << /N 12 0 R >> >>"},
        {11, "<< /F 20 /Rect [100 700 300 720] /AP << /N 12 0 R >> >>"},
        {12, appearance("/BBox [0 0 200 20]")},
    };
    const std::string form = object(build(page_pdf("/Rotate 90 /Annots [10 0 R 11 0 R]", objs)), 4);
    // The matrix sends (x, y) to (y, 612 - x), a clockwise quarter turn that puts the 612 x 792
    // box onto 792 x 612 with its corner still at the origin.
    EXPECT_NE(form.find("/BBox [0 0 612 792] /Matrix [0 -1 1 0 0 612] /Length"), std::string::npos)
        << form;
    // The first mapping ignores the rotation. The second turns the placed appearance about (100,
    // 720): its origin at (100, 700) moves to (100 + 20, 720), giving 120 720. Sharing one
    // appearance, both use /Ap0.
    EXPECT_EQ(data_of(form),
              "0 g\nq 1 0 0 1 100 700 cm /Ap0 Do Q\nq 0 1 -1 0 120 720 cm /Ap0 Do Q");
}

TEST(Annotations, TransparencyGroupCarriedIntoTheForm) {
    // The data is 11 bytes long, which is the /Length expected in the copy below.
    const std::string icc = stream("/N 3", "icc profile");
    struct Case {
        const char* name;
        std::string group;  // page entry
        std::string entry;  // form entry, "" for none
        std::string copy6;  // start of object 6's body
    };
    // A direct group is copied in place with its references renumbered, while a group by reference
    // stays a reference to a copied object. Anything that does not resolve to a plain dictionary
    // is dropped.
    const std::vector<Case> cases = {
        {"direct, with a colour space by reference",
         "/Group << /Type /Group /S /Transparency /CS 20 0 R /I true >>",
         " /Group << /Type /Group /S /Transparency /CS 6 0 R /I true >>", "<< /N 3 /Length 11 >>"},
        {"by reference", "/Group 21 0 R", " /Group 6 0 R",
         "<< /Type /Group /S /Transparency /CS /DeviceRGB >>"},
        {"a name is no group", "/Group /Transparency", "", ""},
        {"a stream is no group", "/Group 20 0 R", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = build(page_pdf(c.group, {{20, icc},
                                                         {21,
                                                          "<< /Type /Group /S /Transparency /CS "
                                                          "/DeviceRGB >>"}}));
        const std::string form = dict_of(object(out, 4));
        if (c.entry.empty()) {
            // A value that is no group has to leave the output as if the entry were absent, so
            // object 20 must not be copied either.
            EXPECT_EQ(out, without_annots(""));
            continue;
        }
        // The 4 counts " >> ", the end of the dictionary and the space before "stream", so the
        // group has to be the last entry.
        EXPECT_EQ(form.substr(form.size() - std::min(form.size(), c.entry.size() + 4)),
                  c.entry + " >> ");
        // Skips the 8 characters of "6 0 obj" and its line feed, then compares only as much as the
        // case gives.
        EXPECT_EQ(object(out, 6).substr(8, c.copy6.size()), c.copy6);
    }
}

// Content kept encoded cannot take operators after it: the new page draws
// the annotations itself, through the form's placement and matrix, clipped
// to the form's box.
TEST(Annotations, EncodedContentDrawsThemOnTheNewPage) {
    const std::string pdf =
        vtest::one_page_pdf("/MediaBox [0 0 612 792] /Rotate 90 /Contents 4 0 R /Annots [10 0 R]",
                            {{4, stream("/Filter /ASCIIHexDecode", "302067>")},
                             {10, "<< /Rect [100 700 300 720] /AP << /N 11 0 R >> >>"},
                             {11, appearance("/BBox [0 0 200 20]")}});
    // Half size makes the page's placement differ from 1, so it can be told apart from the form's
    // matrix in the expected operators.
    const std::string out = build(pdf, ScaleTarget{ScaleMode::Percent, 0, 0, 0.5});
    // The page draws both the form and the annotation, so its resources name both; the form's data
    // never mentions /Ap0, and the form gets no /Resources.
    EXPECT_NE(object(out, 3).find("/Resources << /XObject << /F0 4 0 R /Ap0 6 0 R >> >>"),
              std::string::npos);
    const std::string form = object(out, 4);
    EXPECT_EQ(data_of(form), "302067>");
    EXPECT_EQ(form.find("/Resources"), std::string::npos);
    // Do applies the form's matrix and box for /F0, but the annotation is drawn outside the form,
    // so both are written out. The cm nearest the drawing acts first: the corner (100, 700) goes
    // through the matrix to (700, 512) and then at half scale to (350, 256).
    EXPECT_EQ(data_of(object(out, 5)),
              "q 0.5000 0 0 0.5000 0 0 cm /F0 Do Q\n"
              "q 0.5000 0 0 0.5000 0 0 cm 0 -1 1 0 0 612 cm 0 0 612 792 re W n\n"
              "q 1 0 0 1 100 700 cm /Ap0 Do Q\nQ");
}

// The outputs of the fixtures above pass qpdf and draw like their inputs.
TEST(Annotations, OutputsPassQpdfAndRenderLikeTheInput) {
    int status = 0;
    // The two lookups are joined with &&, so the status is nonzero when either tool is absent.
    vtest::run_command("command -v qpdf && command -v pdftoppm", &status);
    if (status != 0) GTEST_SKIP() << "qpdf or pdftoppm missing";
    const std::string box = "/Rect [300 100 500 200] /AP << /N 11 0 R >>";
    // The 50 x 25 box fills a 200 x 100 rectangle, a scale of 4. The red square in one corner of
    // the blue field makes a wrong turn or flip visible, which a plain field could hide.
    const std::vector<Obj> objs = {
        {10, "<< /Subtype /Square " + box + " >>"},
        {11, appearance("/BBox [0 0 50 25] /Resources << /ExtGState << /G 12 0 R >> >>",
                        "/G gs 0 0 1 rg 0 0 50 25 re f 1 0 0 rg 0 0 10 10 re f")},
        {12, "<< /Type /ExtGState /CA 1 >>"},
        {13, "<< /Subtype /Stamp /F 16 " + box + " >>"},
        {14, stream("/Filter /ASCIIHexDecode",
                    "3020312030207267203130302031303020323030203130302072652066>")},
        {15, stream("", "0 1 0 rg 100 100 200 100 re f")},
    };
    // The cases cover operators added inside the form, a turned page with an ordinary and a
    // NoRotate annotation, and encoded content whose annotation the page draws itself.
    const std::vector<std::pair<const char*, std::string>> pages = {
        {"upright", "/Contents 15 0 R /Annots [10 0 R]"},
        {"rotated", "/Rotate 270 /Contents 15 0 R /Annots [10 0 R 13 0 R]"},
        {"encoded content, rotated", "/Rotate 90 /Contents 14 0 R /Annots [13 0 R]"},
    };
    vtest::TempDir tmp;
    for (const auto& [name, entries] : pages) {
        SCOPED_TRACE(name);
        const std::string in =
            tmp.file("in.pdf", vtest::one_page_pdf("/MediaBox [0 0 612 792] " + entries, objs));
        const std::string out = tmp.file("out.pdf", build(vtest::read_file(in)));
        // stderr is merged in so that warnings show up in the text, which is searched besides
        // looking at the exit status.
        const std::string check = vtest::run_command("qpdf --check " + out + " 2>&1", &status);
        EXPECT_TRUE(status == 0 && check.find("WARNING") == std::string::npos) << check;
        // At 30 dots per inch the page is 255 x 330 pixels. The && makes the status cover both
        // renderings.
        vtest::run_command("pdftoppm -r 30 " + in + " " + tmp.join("a") + " && pdftoppm -r 30 " +
                               out + " " + tmp.join("b"),
                           &status);
        // Stops here on failure, because the file names are reused for each page and pictures of
        // the previous round would otherwise be compared.
        ASSERT_EQ(status, 0);
        const auto a = vtest::read_pnm(tmp.join("a-1.ppm")),
                   b = vtest::read_pnm(tmp.join("b-1.ppm"));
        ASSERT_TRUE(a && b);
        const vtest::ImageDiff d = vtest::compare_images(*a, *b, 64);
        // The appearance covers 200 * 100 of 612 * 792 units, about 4% of the page. Drawn in the
        // wrong place it differs both where it should be and where it landed, hence the 8% named
        // below, well above the limit.
        EXPECT_TRUE(d.comparable);
        // Edges may land a pixel apart; a misplaced appearance is 8% of the page.
        EXPECT_LT(d.frac_over, 0.02) << "mean " << d.mean_abs;
    }
}

}  // namespace
