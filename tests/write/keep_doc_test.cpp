// A kept document end to end on a small fixture: annotations on their new
// pages (a turned page with its box off the origin, a link with a direct
// dictionary), destinations and the outline mapped, a destination to no page
// left out, the catalog's parts carried or left out, /Info
// in the trailer, and the report's counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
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
using vellix::ValueKind;

std::string fixture() {
    using vtest::Obj;
    const std::vector<Obj> objs = {
        {1,
         "<< /Type /Catalog /Pages 2 0 R /Outlines 30 0 R /PageLabels << /Nums [0 << /S /r >>] "
         ">> /StructTreeRoot 40 0 R /MarkInfo << /Marked true >> /Lang (en) /OpenAction [3 0 R "
         "/FitH 500] /Names << /Dests 50 0 R /EmbeddedFiles 70 0 R >> /AF [71 0 R] >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [100 200 400 600] /Rotate 90 /Annots [10 0 R "
         "11 0 R 12 0 R] /Contents 5 0 R >>"},
        {4,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots [<< "
         "/Type /Annot /Subtype /Link /Rect [10 10 20 20] /A << /S /GoTo /D [99 0 R /Fit] >> >> "
         "<< /Subtype /Link /Rect [30 30 40 40] /A << /S /URI /URI (http://example.org/) >> "
         ">>] >>"},
        {5, vtest::stream("", "0 0 m 10 10 l S")},
        {10,
         "<< /Type /Annot /Subtype /Link /Rect [110 210 150 260] /Border [0 0 2] /Dest [4 0 R "
         "/XYZ 150 500 0] >>"},
        {11,
         "<< /Type /Annot /Subtype /Square /Rect [120 300 160 350] /P 4 0 R /AP << /N 20 0 R "
         ">> /Popup 12 0 R >>"},
        {12, "<< /Type /Annot /Subtype /Popup /Rect [200 300 300 400] /Parent 11 0 R >>"},
        {20, vtest::stream("/Type /XObject /Subtype /Form /BBox [0 0 40 50]", "0 0 40 50 re f")},
        {30, "<< /Type /Outlines /First 31 0 R /Last 31 0 R /Count 1 >>"},
        {31, "<< /Title (One) /Parent 30 0 R /Dest [3 0 R /FitR 110 210 200 300] /SE 41 0 R >>"},
        {40, "<< /Type /StructTreeRoot /K 41 0 R >>"},
        {41, "<< /Type /StructElem /S /P /P 40 0 R /Pg 3 0 R >>"},
        {50, "<< /Names [(a) [4 0 R /FitV 100]] >>"},
        {60, "<< /Title (Kept) >>"},
        {70, "<< /Names [(notes.txt) 71 0 R] >>"},
        {71, "<< /Type /Filespec /F (notes.txt) /EF << /F 72 0 R >> >>"},
        {72, vtest::stream("/Type /EmbeddedFile", "attached")},
    };
    return vtest::make_pdf(objs, "/Root 1 0 R /Info 60 0 R");
}

using Output = vtest::KeptOutput;

void build_pdf(Output& out, const std::string& pdf, const vellix::ScaleTarget& target,
               bool attachments = true) {
    vellix::PdfDoc in;
    ASSERT_TRUE(vtest::load_fixture(pdf, in));
    vellix::ScaleOptions options = vtest::kept_options();
    options.keep_attachments = attachments;
    ASSERT_TRUE(vtest::write_kept(in, target, options, out));
}

void build(Output& out, bool attachments = true) {
    build_pdf(out, fixture(), {vellix::ScaleMode::Percent, 0, 0, 1.0}, attachments);
}

std::vector<double> nums(const EditableValue* v) {
    return vellix::numbers_of(v).value_or(std::vector<double>{});
}

// New page 1 is object 3, new page 2 object 6. Page 1 (box [100 200 400
// 600], turned by 90) shows (x, y) at (y - 200, 400 - x).
TEST(KeptDocument, AnnotationsLandOnTheirNewPages) {
    Output out;
    build(out);
    const EditableValue page1 = out.object(3);
    const EditableValue* annots = page1.get("Annots");
    ASSERT_TRUE(annots && annots->items.size() == 3);

    const EditableValue link = out.deref(&annots->items[0]);
    EXPECT_EQ(nums(link.get("Rect")), (std::vector<double>{10, 250, 60, 290}));
    EXPECT_EQ(nums(link.get("Border")), (std::vector<double>{0, 0, 2}));  // 100 percent
    const EditableValue* dest = link.get("Dest");
    ASSERT_TRUE(dest && dest->items.size() == 5);
    EXPECT_EQ(dest->items[0].ref, 6);  // the second new page, unturned: the point stays
    EXPECT_EQ(dest->items[2].number, 150);
    EXPECT_EQ(dest->items[3].number, 500);
    EXPECT_EQ(link.get("P")->ref, 3);

    // The square's wrong /P is set to its page; its appearance turns with it.
    const EditableValue square = out.deref(&annots->items[1]);
    EXPECT_EQ(square.get("P")->ref, 3);
    EXPECT_EQ(nums(square.get("Rect")), (std::vector<double>{100, 240, 150, 280}));
    const EditableValue wrapper = out.deref(square.get("AP")->get("N"));
    EXPECT_EQ(nums(wrapper.get("Matrix")), (std::vector<double>{0, -1, 1, 0, 0, 0}));
    EXPECT_EQ(nums(wrapper.get("BBox")), (std::vector<double>{0, 0, 40, 50}));
    const EditableValue drawn = out.deref(wrapper.get("Resources")->get("XObject")->get("A0"));
    EXPECT_EQ(nums(drawn.get("BBox")), (std::vector<double>{0, 0, 40, 50}));
    EXPECT_EQ(square.get("Popup")->ref, annots->items[2].ref);
    EXPECT_EQ(out.deref(&annots->items[2]).get("Parent")->ref, annots->items[1].ref);

    // Direct annotations: a link whose destination names no page at all
    // stays, as readers showed it, without its action (never a null
    // destination); other actions are copied as they are.
    const EditableValue page2 = out.object(6);
    const EditableValue* direct = page2.get("Annots");
    ASSERT_TRUE(direct && direct->items.size() == 2);
    EXPECT_FALSE(direct->items[0].get("A"));
    EXPECT_EQ(direct->items[0].get("P")->ref, 6);
    EXPECT_EQ(direct->items[1].get("A")->get("URI")->text, "(http://example.org/)");
    EXPECT_EQ(out.text.find("/D null"), std::string::npos);
    EXPECT_EQ(out.text.find("/Dest null"), std::string::npos);

    EXPECT_EQ(out.report.annotations, 5);
    EXPECT_EQ(out.report.links, 3);
    EXPECT_EQ(out.report.destinations, 4);  // link, outline item, open action, named
    EXPECT_EQ(out.report.destinations_lost, 1);
    EXPECT_EQ(out.report.outline_items, 1);
}

TEST(KeptDocument, CatalogPartsAreMappedOrLeftOut) {
    Output out;
    build(out);
    const EditableValue catalog = out.object(1);
    // The structure tree and the marking stay; the outline item still names
    // its element.
    const EditableValue root = out.deref(catalog.get("StructTreeRoot"));
    EXPECT_TRUE(root.get("Type")->is_name("StructTreeRoot"));
    EXPECT_TRUE(catalog.get("MarkInfo"));
    EXPECT_EQ(catalog.get("Lang")->text, "(en)");
    EXPECT_TRUE(catalog.get("PageLabels"));
    // FitH on a page turned by 90 is FitV: the top 500 shows at x = 300.
    const EditableValue* open = catalog.get("OpenAction");
    ASSERT_TRUE(open && open->items.size() == 3);
    EXPECT_EQ(open->items[0].ref, 3);
    EXPECT_EQ(open->items[1].text, "/FitV");
    EXPECT_EQ(open->items[2].number, 300);

    const EditableValue item = out.deref(out.deref(catalog.get("Outlines")).get("First"));
    EXPECT_EQ(item.get("Title")->text, "(One)");
    ASSERT_TRUE(item.get("SE") && item.get("SE")->is(ValueKind::Ref));
    EXPECT_EQ(item.get("SE")->ref, root.get("K")->ref);
    EXPECT_EQ(out.deref(item.get("SE")).get("Pg")->ref, 3);
    const EditableValue* fitr = item.get("Dest");
    ASSERT_TRUE(fitr && fitr->items.size() == 6);
    EXPECT_EQ((std::vector<double>{fitr->items[2].number, fitr->items[3].number,
                                   fitr->items[4].number, fitr->items[5].number}),
              (std::vector<double>{10, 200, 100, 290}));

    const EditableValue names = out.deref(catalog.get("Names")->get("Dests"));
    const EditableValue* pair = names.get("Names");
    ASSERT_TRUE(pair && pair->items.size() == 2);
    EXPECT_EQ(pair->items[1].items[0].ref, 6);
    EXPECT_EQ(pair->items[1].items[2].number, 100);

    // The trailer names the copied /Info.
    EXPECT_NE(out.text.find("/Info "), std::string::npos);
    EXPECT_EQ(out.text.find("(Kept)"), out.text.rfind("(Kept)"));
    EXPECT_NE(out.text.find("(Kept)"), std::string::npos);

    vtest::expect_qpdf_clean(out.text);
}

// The /Info of the last trailer is kept; trailer text inside a stream's
// data, even one placed after the real trailer, is data and not a trailer.
TEST(KeptDocument, InfoComesFromTheTrailerNotFromStreamData) {
    std::string pdf =
        vtest::make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                         {5, "<< /Title (Real) >>"},
                         {6, "<< /Title (Fake) >>"}},
                        "/Root 1 0 R /Info 5 0 R");
    const std::string data = "trailer\n<< /Info 6 0 R >>";
    pdf += "7 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\n";
    Output out;
    build_pdf(out, pdf, {vellix::ScaleMode::Percent, 0, 0, 1.0});
    EXPECT_NE(out.text.find("(Real)"), std::string::npos);
    EXPECT_EQ(out.text.find("(Fake)"), std::string::npos);
}

TEST(KeptDocument, AttachmentsKeptOrLeftOut) {
    for (const bool kept : {true, false}) {
        Output out;
        build(out, kept);
        const EditableValue catalog = out.object(1);
        const EditableValue* names = catalog.get("Names");
        ASSERT_TRUE(names) << kept;
        EXPECT_TRUE(names->get("Dests")) << kept;
        EXPECT_EQ(names->get("EmbeddedFiles") != nullptr, kept);
        EXPECT_EQ(catalog.get("AF") != nullptr, kept);
        EXPECT_EQ(out.text.find("attached") != std::string::npos, kept);
        EXPECT_EQ(out.dropped("attachments"), !kept);
    }
}

// Pages of different sizes and turns fitted to A4 list the same annotations
// (one shared /Annots array, or the same object in arrays of their own).
// Each page's annotations lie where its own placement puts them: pages
// placed alike share what is written, the others get copies.
std::string shared_annots_fixture() {
    using vtest::Obj;
    const std::vector<Obj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 10 0 R /Contents 7 0 R >>"},
        {4,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate 90 /Annots 10 0 R "
         "/Contents 7 0 R >>"},
        {5,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 10 0 R /Contents 7 0 R >>"},
        {6,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 250] /Annots [11 0 R] /Contents 7 0 R "
         ">>"},
        {7, vtest::stream("", "0 0 m 10 10 l S")},
        {10, "[11 0 R 12 0 R 13 0 R]"},
        {11, "<< /Type /Annot /Subtype /Link /Rect [50 60 150 100] /Dest [3 0 R /Fit] >>"},
        {12, "<< /Type /Annot /Subtype /Square /Rect [20 30 60 90] /Popup 13 0 R >>"},
        {13, "<< /Type /Annot /Subtype /Popup /Rect [100 100 180 140] /Parent 12 0 R >>"},
    };
    return vtest::make_pdf(objs);
}

// The placement read back from the output: the form's /Matrix, then the
// "s 0 0 s tx ty cm" that draws it.
std::vector<double> drawn_rect(const Output& out, const EditableValue& page,
                               std::vector<double> r) {
    const EditableValue form = out.deref(page.get("Resources")->get("XObject")->get("F0"));
    std::vector<double> fm = nums(form.get("Matrix"));
    if (fm.size() != 6) fm = {1, 0, 0, 1, 0, 0};
    const vellix::ObjEntry* c = out.doc.find(page.get("Contents")->ref);
    EXPECT_TRUE(c);
    if (!c) return {};
    const vellix::Bytes data = vellix::stream_data(out.doc, *c);
    const std::string ops(reinterpret_cast<const char*>(data.data()), data.size());
    std::vector<double> cm;
    std::string word;
    for (std::size_t k = 0; k <= ops.size() && cm.size() < 7; ++k) {
        if (k < ops.size() && ops[k] != ' ' && ops[k] != '\n') {
            word += ops[k];
            continue;
        }
        if (word == "cm") break;
        double v = 0;
        if (!word.empty() && word != "q") {
            std::from_chars(word.data(), word.data() + word.size(), v);
            cm.push_back(v);
        }
        word.clear();
    }
    EXPECT_EQ(cm.size(), 6u) << ops;
    if (cm.size() != 6) return {};
    const auto apply = [](const std::vector<double>& m, double x, double y) {
        return std::pair{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
    };
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const auto& [x, y] : {std::pair{r[0], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[3]}}) {
        const auto [fx, fy] = apply(fm, x, y);
        const auto [px, py] = apply(cm, fx, fy);
        x0 = std::min(x0, px), y0 = std::min(y0, py);
        x1 = std::max(x1, px), y1 = std::max(y1, py);
    }
    return {x0, y0, x1, y1};
}

void expect_near(const std::vector<double>& got, const std::vector<double>& want,
                 const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 0.01) << what;
}

TEST(KeptDocument, SharedAnnotationsFollowEachPagesPlacement) {
    Output out;
    build_pdf(out, shared_annots_fixture(), {vellix::ScaleMode::Fit, 595.28, 841.89, 1});
    const std::int64_t pages[] = {3, 6, 9, 12};
    std::vector<EditableValue> annots;
    for (const std::int64_t num : pages) {
        const EditableValue page = out.object(num);
        const EditableValue* a = page.get("Annots");
        ASSERT_TRUE(a) << num;
        annots.push_back(a->is(ValueKind::Ref) ? out.deref(a) : *a);
        ASSERT_EQ(annots.back().items.size(), num == 12 ? 1u : 3u) << num;
        const EditableValue link = out.deref(&annots.back().items[0]);
        expect_near(nums(link.get("Rect")), drawn_rect(out, page, {50, 60, 150, 100}),
                    "link on page object " + std::to_string(num));
        EXPECT_EQ(link.get("Dest")->items[0].ref, 3);
        if (num == 12) continue;
        const EditableValue square = out.deref(&annots.back().items[1]);
        const EditableValue popup = out.deref(&annots.back().items[2]);
        expect_near(nums(square.get("Rect")), drawn_rect(out, page, {20, 30, 60, 90}),
                    "square on page object " + std::to_string(num));
        expect_near(nums(popup.get("Rect")), drawn_rect(out, page, {100, 100, 180, 140}),
                    "popup on page object " + std::to_string(num));
        // A copy's popup links stay among the copies of its placement.
        EXPECT_EQ(square.get("Popup")->ref, annots.back().items[2].ref);
        EXPECT_EQ(popup.get("Parent")->ref, annots.back().items[1].ref);
    }
    // Pages placed alike share the written array and its annotations; a
    // copy names a page placed as it is.
    EXPECT_EQ(out.object(3).get("Annots")->ref, out.object(9).get("Annots")->ref);
    EXPECT_NE(out.object(3).get("Annots")->ref, out.object(6).get("Annots")->ref);
    for (std::size_t k = 0; k < 4; ++k) {
        const EditableValue link = out.deref(&annots[k].items[0]);
        EXPECT_EQ(link.get("P")->ref, k == 1 ? 6 : k == 3 ? 12 : 3) << k;
    }
    EXPECT_EQ(out.report.annotations, 3);
    EXPECT_EQ(out.report.links, 1);

    vtest::expect_qpdf_clean(out.text);
}

}  // namespace
