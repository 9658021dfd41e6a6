// A kept document of some of the input's pages: nothing in it points at a
// page not written (outline items, named destinations, links, the open
// action, form fields), and the entries readers act on are carried, adapted
// or reported: page actions, tab order, transitions, thumbnails, the user
// unit, the size of variable text, free text turned with its page, files
// left out on request, annotations outside the page's box.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lex/editable_value.h"
#include "load/doc.h"
#include "load/object_text.h"
#include "support/fixture.h"
#include "support/kept_output.h"
#include "support/load_fixture.h"
#include "write/scale_doc.h"

namespace {

using vellix::EditableValue;
using vtest::Obj;

using Output = vtest::KeptOutput;

// A value's text and number, "" and NaN when it is missing.
std::string txt(const EditableValue* v) {
    return v ? v->text : std::string();
}
double num(const EditableValue* v) {
    return v && v->is_number() ? v->number : -1e300;
}

// Writes pdf keeping the first `pages` of its pages (all for 0), as the
// command's page selection does.
void build(Output& out, const std::string& pdf, const vellix::ScaleTarget& target,
           std::size_t pages = 0, bool attachments = true) {
    vellix::PdfDoc in;
    ASSERT_TRUE(vtest::load_fixture(pdf, in));
    if (pages > 0) in.pages.resize(pages);
    vellix::ScaleOptions options = vtest::kept_options();
    options.keep_attachments = attachments;
    options.fine_placement = true;
    options.user_unit = true;
    options.page_selection = pages > 0;
    ASSERT_TRUE(vtest::write_kept(in, target, options, out));
}

// Page 1 (object 3) is written, page 2 (object 4) is not.
std::string selection_fixture() {
    const std::vector<Obj> objs = {
        {1,
         "<< /Type /Catalog /Pages 2 0 R /Outlines 30 0 R /OpenAction [4 0 R /Fit] /Names << "
         "/Dests 50 0 R >> /AcroForm << /Fields [60 0 R 61 0 R 62 0 R 66 0 R] /CO [61 0 R] /DA "
         "(/Helv "
         "12 Tf 0 g) >> /AA << /WC << /S /JavaScript /JS (app.alert\\(1\\)) >> >> /PageMode "
         "/UseOutlines /PageLayout /TwoColumnLeft /ViewerPreferences << /HideToolbar true >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 5 0 R /Annots [10 0 R "
         "11 0 R 12 0 R 60 0 R 63 0 R] /AA << /O << /S /GoTo /D [4 0 R /Fit] >> /C << /S /URI "
         "/URI (http://example.org/) >> >> /Tabs /S /Trans << /S /Dissolve /D 2 >> /Dur 5 "
         "/PieceInfo << /Editor << /LastModified (D:20200101) /Private 7 >> >> /Thumb 70 0 R >>"},
        {4,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 5 0 R /Annots [61 0 R] "
         ">>"},
        {5, vtest::stream("", "0 0 m 10 10 l S")},
        {10, "<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /Dest [4 0 R /Fit] >>"},
        {11, "<< /Type /Annot /Subtype /Link /Rect [30 30 40 40] /A << /S /GoTo /D (far) >> >>"},
        {12, "<< /Type /Annot /Subtype /Link /Rect [50 50 60 60] /Dest (near) >>"},
        {30, "<< /Type /Outlines /First 31 0 R /Last 34 0 R /Count 5 >>"},
        {31, "<< /Title (Kept) /Parent 30 0 R /Next 32 0 R /Dest [3 0 R /Fit] >>"},
        {32, "<< /Title (Gone) /Parent 30 0 R /Prev 31 0 R /Next 33 0 R /Dest [4 0 R /Fit] >>"},
        {33,
         "<< /Title (Holder) /Parent 30 0 R /Prev 32 0 R /Next 34 0 R /First 35 0 R /Last 35 0 R "
         "/Count 1 /A << /S /GoTo /D [4 0 R /Fit] >> >>"},
        {34, "<< /Title (Named) /Parent 30 0 R /Prev 33 0 R /A << /S /GoTo /D (far) >> >>"},
        {35, "<< /Title (Inner) /Parent 33 0 R /Dest (near) >>"},
        {50, "<< /Names [(far) 51 0 R (near) [3 0 R /XYZ 0 400 0]] >>"},
        {51, "<< /D [4 0 R /FitH 300] >>"},
        // Field 60 on page 1, 61 on page 2 only, 62 a parent with a kid on each,
        // 66 one with its kid on page 2.
        {60,
         "<< /FT /Tx /T (one) /Subtype /Widget /Rect [100 100 200 120] /P 3 0 R /DA (/Helv 10 "
         "Tf 0 g) >>"},
        {61, "<< /FT /Tx /T (two) /Subtype /Widget /Rect [100 100 200 120] /P 4 0 R >>"},
        {62, "<< /FT /Btn /T (three) /Kids [64 0 R 65 0 R] >>"},
        {63, "<< /Subtype /FreeText /Rect [200 200 300 250] /DA (/Cour 0 Tf) /Contents (x) >>"},
        {64, "<< /Parent 62 0 R /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R >>"},
        {65, "<< /Parent 62 0 R /Subtype /Widget /Rect [0 0 10 10] /P 4 0 R >>"},
        {66, "<< /FT /Tx /T (four) /Kids [67 0 R] >>"},
        {67, "<< /Parent 66 0 R /Subtype /Widget /Rect [0 0 10 10] /P 4 0 R >>"},
        {70, vtest::stream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                           "thumbnail!")},
    };
    return vtest::make_pdf(objs);
}

TEST(KeptSelection, NothingPointsAtAPageNotWritten) {
    Output out;
    build(out, selection_fixture(), {vellix::ScaleMode::Percent, 0, 0, 0.5}, 1);
    const EditableValue catalog = out.object(1);
    EXPECT_FALSE(catalog.get("OpenAction"));
    // No destination anywhere is left null.
    EXPECT_EQ(out.text.find("/D null"), std::string::npos);
    EXPECT_EQ(out.text.find("/Dest null"), std::string::npos);
    EXPECT_EQ(out.text.find("[null"), std::string::npos);

    // The outline: Kept, then Holder (it holds Inner) without its action.
    const EditableValue root = out.deref(catalog.get("Outlines"));
    const EditableValue kept = out.deref(root.get("First"));
    EXPECT_EQ(txt(kept.get("Title")), "(Kept)");
    const EditableValue holder = out.deref(kept.get("Next"));
    EXPECT_EQ(txt(holder.get("Title")), "(Holder)");
    EXPECT_FALSE(holder.get("A"));
    EXPECT_FALSE(holder.get("Next"));
    EXPECT_EQ(out.deref(holder.get("Prev")).get("Title")->text, "(Kept)");
    EXPECT_EQ(root.get("Last")->ref, kept.get("Next")->ref);
    EXPECT_EQ(num(root.get("Count")), 3);
    const EditableValue inner = out.deref(holder.get("First"));
    EXPECT_EQ(txt(inner.get("Dest")), "(near)");
    EXPECT_EQ(out.text.find("(Gone)"), std::string::npos);
    EXPECT_EQ(out.text.find("(Named)"), std::string::npos);
    EXPECT_EQ(out.report.outline_items, 3);

    // The name tree keeps only the name of a page written.
    const EditableValue names = out.deref(catalog.get("Names")->get("Dests"));
    const EditableValue* pairs = names.get("Names");
    ASSERT_TRUE(pairs && pairs->items.size() == 2);
    EXPECT_EQ(pairs->items[0].text, "(near)");

    // Of the links, only the one to a name on a page written.
    const EditableValue page = out.object(3);
    const EditableValue* annots = page.get("Annots");
    ASSERT_TRUE(annots);
    std::vector<std::string> subtypes;
    for (const EditableValue& a : annots->items)
        subtypes.push_back(out.deref(&a).get("Subtype")->text);
    EXPECT_EQ(subtypes, (std::vector<std::string>{"/Link", "/Widget", "/FreeText"}));
    EXPECT_EQ(out.deref(&annots->items[0]).get("Dest")->text, "(near)");

    // Fields: two and its place in /CO go, and four, whose one kid lay on
    // page 2; three keeps the kid on page 1.
    const EditableValue* form = catalog.get("AcroForm");
    ASSERT_TRUE(form);
    const EditableValue* fields = form->get("Fields");
    ASSERT_TRUE(fields && fields->items.size() == 2);
    EXPECT_EQ(out.deref(&fields->items[0]).get("T")->text, "(one)");
    const EditableValue three = out.deref(&fields->items[1]);
    EXPECT_EQ(txt(three.get("T")), "(three)");
    ASSERT_EQ(three.get("Kids")->items.size(), 1u);
    EXPECT_TRUE(form->get("CO")->items.empty());
    EXPECT_EQ(out.text.find("(two)"), std::string::npos);
    EXPECT_EQ(out.text.find("(four)"), std::string::npos);
    EXPECT_EQ(out.report.fields, 2);

    // The page's opening action led to the page not written: it goes, the
    // closing one stays.
    const EditableValue* aa = page.get("AA");
    ASSERT_TRUE(aa);
    EXPECT_FALSE(aa->get("O"));
    EXPECT_EQ(txt(aa->get("C")->get("URI")), "(http://example.org/)");
    vtest::expect_qpdf_clean(out.text);
}

TEST(KeptSelection, EntriesReadersActOnAreCarriedOrReported) {
    Output out;
    build(out, selection_fixture(), {vellix::ScaleMode::Percent, 0, 0, 0.5});
    const EditableValue catalog = out.object(1);
    EXPECT_EQ(txt(catalog.get("AA")->get("WC")->get("JS")), "(app.alert\\(1\\))");
    EXPECT_EQ(txt(catalog.get("PageMode")), "/UseOutlines");
    EXPECT_EQ(txt(catalog.get("PageLayout")), "/TwoColumnLeft");
    EXPECT_EQ(txt(catalog.get("ViewerPreferences")->get("HideToolbar")), "true");

    const EditableValue page = out.object(3);
    EXPECT_EQ(txt(page.get("Tabs")), "/S");
    EXPECT_EQ(txt(page.get("Trans")->get("S")), "/Dissolve");
    EXPECT_EQ(num(page.get("Dur")), 5);
    EXPECT_EQ(num(page.get("PieceInfo")->get("Editor")->get("Private")), 7);
    // Every page written: the opening action now leads to new page 2.
    EXPECT_EQ(page.get("AA")->get("O")->get("D")->items[0].ref, 6);
    // Thumbnails show the old size: left out, and said so.
    EXPECT_FALSE(page.get("Thumb"));
    EXPECT_EQ(out.text.find("thumbnail!"), std::string::npos);
    EXPECT_TRUE(out.dropped("thumbnails"));

    // Variable text at half size: the field's and the form's /DA halve,
    // an automatic size (0) stays.
    const EditableValue* annots = page.get("Annots");
    ASSERT_TRUE(annots && annots->items.size() == 5);
    EXPECT_EQ(out.deref(&annots->items[3]).get("DA")->text, "(/Helv 5 Tf 0 g)");
    EXPECT_EQ(out.deref(&annots->items[4]).get("DA")->text, "(/Cour 0 Tf)");
    EXPECT_EQ(txt(catalog.get("AcroForm")->get("DA")), "(/Helv 6 Tf 0 g)");
    vtest::expect_qpdf_clean(out.text);
}

TEST(KeptSelection, UserUnitCountsInTheFit) {
    // A 100-unit square of 2 points per unit is 200 points wide.
    const std::string pdf = vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /UserUnit 2 /Contents 4 0 R >>"},
        {4, vtest::stream("", "0 0 m 10 10 l S")},
    });
    struct Case {
        vellix::ScaleTarget target;
        const char* media;  // of the new page
        const char* op;     // that draws the form
    };
    const Case cases[] = {
        {{vellix::ScaleMode::Percent, 0, 0, 0.5}, "[0 0 100 100]", "q 1 0 0 1 0 0 cm"},
        {{vellix::ScaleMode::Fit, 400, 800, 1}, "[0 0 400 800]", "q 4 0 0 4 0 200 cm"},
    };
    for (const Case& c : cases) {
        Output out;
        build(out, pdf, c.target);
        EXPECT_NE(out.text.find(std::string("/MediaBox ") + c.media), std::string::npos) << c.op;
        EXPECT_NE(out.text.find(c.op), std::string::npos) << c.op;
    }
}

TEST(KeptSelection, TurnedPageTurnsFreeTextAndDropsWhatLiesOutsideItsBox) {
    const std::string pdf = vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R /AF [20 0 R] >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /CropBox [0 0 300 300] /Rotate 90 "
         "/Contents 4 0 R /AF [20 0 R] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>"},
        {4, vtest::stream("", "0 0 m 10 10 l S")},
        {10, "<< /Subtype /FreeText /Rect [10 10 100 50] /DA (/Helv 9 Tf) /Rotate 90 >>"},
        {11, "<< /Subtype /Square /Rect [400 400 450 450] >>"},  // outside
        {12,                                                     // partly inside
         "<< /Subtype /Square /Rect [250 250 350 350] /AF [20 0 R] /AP << /N 14 0 R >> >>"},
        {14,
         vtest::stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 0 100 100 re f")},
        {13, "<< /Subtype /FileAttachment /Rect [20 200 40 220] /FS 20 0 R >>"},
        {20, "<< /Type /Filespec /F (a.txt) /EF << /F 21 0 R >> >>"},
        {21, vtest::stream("/Type /EmbeddedFile", "attached bytes")},
    });
    for (const bool attachments : {true, false}) {
        SCOPED_TRACE(attachments ? "attachments kept" : "attachments dropped");
        Output out;
        build(out, pdf, {vellix::ScaleMode::Percent, 0, 0, 1}, 0, attachments);
        const EditableValue page = out.object(3);
        const EditableValue* annots = page.get("Annots");
        ASSERT_TRUE(annots);
        ASSERT_EQ(annots->items.size(), attachments ? 3u : 2u);
        const EditableValue free_text = out.deref(&annots->items[0]);
        EXPECT_EQ(num(free_text.get("Rotate")), 0);  // 90 on a page turned by 90
        // Partly inside: cut to the box [250 250 300 300], which the page
        // turned by 90 shows at [250 0 300 50]; its appearance shows only
        // the part of its box that lands there, turned with the page.
        const EditableValue partly = out.deref(&annots->items[1]);
        EXPECT_EQ(txt(partly.get("Subtype")), "/Square");
        EXPECT_EQ(vellix::numbers_of(partly.get("Rect")).value_or(std::vector<double>{}),
                  (std::vector<double>{250, 0, 300, 50}));
        const EditableValue wrapper = out.deref(partly.get("AP")->get("N"));
        EXPECT_EQ(vellix::numbers_of(wrapper.get("BBox")).value_or(std::vector<double>{}),
                  (std::vector<double>{0, 0, 50, 50}));
        EXPECT_EQ(vellix::numbers_of(wrapper.get("Matrix")).value_or(std::vector<double>{}),
                  (std::vector<double>{0, -1, 1, 0, 0, 0}));
        EXPECT_TRUE(out.dropped("annotations outside the page's box"));
        EXPECT_TRUE(out.dropped("the parts of annotations outside the page's box"));
        EXPECT_EQ(out.text.find("attached bytes") != std::string::npos, attachments);
        EXPECT_EQ(out.text.find("/AF") != std::string::npos, attachments);
        EXPECT_EQ(out.text.find("/EmbeddedFile") != std::string::npos, attachments);
        EXPECT_EQ(out.dropped("attachments"), !attachments);
        vtest::expect_qpdf_clean(out.text);
    }
}

}  // namespace
