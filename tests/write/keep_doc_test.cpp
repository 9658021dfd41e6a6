// A kept document end to end on a small fixture: annotations on their new
// pages (a turned page with its box off the origin, a link with a direct
// dictionary), destinations and the outline mapped, a destination to a page
// that is not there made null, the catalog's parts carried or left out, /Info
// in the trailer, and the report's counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load/doc.h"
#include "load/object_text.h"
#include "support/fixture.h"
#include "write/keep_value.h"
#include "write/scale_doc.h"

namespace {

using vellix::Value;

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

struct Output {
    vellix::PdfDoc doc;
    std::string text;

    Value object(std::int64_t num) const {
        const vellix::ObjEntry* e = doc.find(num);
        if (!e) return {};
        const vellix::TextSpan t =
            e->is_stream ? vellix::stream_dict(doc, *e) : vellix::object_body(doc, *e);
        return vellix::parse_value(t.buf, t.from, t.to).value_or(Value{});
    }
    // The object a reference value names.
    Value deref(const Value* ref) const {
        return ref && ref->is(Value::Kind::Ref) ? object(ref->ref) : Value{};
    }
};

void build(Output& out, vellix::KeepReport& report, bool attachments = true) {
    const std::string pdf = fixture();
    vellix::PdfDoc in;
    ASSERT_EQ(
        vellix::doc_load_image(std::vector<std::uint8_t>(pdf.begin(), pdf.end()), "kept.pdf", in),
        0);
    vellix::ScaleOptions options;
    options.keep_document = true;
    options.annotations = vellix::AnnotationMode::Live;
    options.report = &report;
    options.keep_attachments = attachments;
    vellix::ByteBuf buf;
    ASSERT_TRUE(vellix::build_output(in, {vellix::ScaleMode::Percent, 0, 0, 1.0}, options, buf,
                                     std::uint64_t{1} << 30));
    out.text.assign(reinterpret_cast<const char*>(buf.data()), buf.len());
    ASSERT_EQ(vellix::doc_load_image(std::vector<std::uint8_t>(out.text.begin(), out.text.end()),
                                     "out.pdf", out.doc),
              0);
}

std::vector<double> nums(const Value* v) {
    return vellix::numbers_of(v).value_or(std::vector<double>{});
}

// New page 1 is object 3, new page 2 object 6. Page 1 (box [100 200 400
// 600], turned by 90) shows (x, y) at (y - 200, 400 - x).
TEST(KeptDocument, AnnotationsLandOnTheirNewPages) {
    Output out;
    vellix::KeepReport report;
    build(out, report);
    const Value page1 = out.object(3);
    const Value* annots = page1.get("/Annots");
    ASSERT_TRUE(annots && annots->items.size() == 3);

    const Value link = out.deref(&annots->items[0]);
    EXPECT_EQ(nums(link.get("/Rect")), (std::vector<double>{10, 250, 60, 290}));
    EXPECT_EQ(nums(link.get("/Border")), (std::vector<double>{0, 0, 2}));  // 100 percent
    const Value* dest = link.get("/Dest");
    ASSERT_TRUE(dest && dest->items.size() == 5);
    EXPECT_EQ(dest->items[0].ref, 6);  // the second new page, unturned: the point stays
    EXPECT_EQ(dest->items[2].number, 150);
    EXPECT_EQ(dest->items[3].number, 500);
    EXPECT_EQ(link.get("/P")->ref, 3);

    // The square's wrong /P is set to its page; its appearance turns with it.
    const Value square = out.deref(&annots->items[1]);
    EXPECT_EQ(square.get("/P")->ref, 3);
    EXPECT_EQ(nums(square.get("/Rect")), (std::vector<double>{100, 240, 150, 280}));
    const Value wrapper = out.deref(square.get("/AP")->get("/N"));
    EXPECT_EQ(nums(wrapper.get("/Matrix")), (std::vector<double>{0, -1, 1, 0, 0, 0}));
    EXPECT_EQ(nums(wrapper.get("/BBox")), (std::vector<double>{0, 0, 40, 50}));
    const Value drawn = out.deref(wrapper.get("/Resources")->get("/XObject")->get("/A0"));
    EXPECT_EQ(nums(drawn.get("/BBox")), (std::vector<double>{0, 0, 40, 50}));
    EXPECT_EQ(square.get("/Popup")->ref, annots->items[2].ref);
    EXPECT_EQ(out.deref(&annots->items[2]).get("/Parent")->ref, annots->items[1].ref);

    // Direct annotations: a destination to a page that is not there is null;
    // other actions are copied as they are.
    const Value page2 = out.object(6);
    const Value* direct = page2.get("/Annots");
    ASSERT_TRUE(direct && direct->items.size() == 2);
    EXPECT_TRUE(direct->items[0].get("/A")->get("/D")->is(Value::Kind::Null));
    EXPECT_EQ(direct->items[0].get("/P")->ref, 6);
    EXPECT_EQ(direct->items[1].get("/A")->get("/URI")->text, "(http://example.org/)");

    EXPECT_EQ(report.annotations, 5);
    EXPECT_EQ(report.links, 3);
    EXPECT_EQ(report.destinations, 4);  // link, outline item, open action, named
    EXPECT_EQ(report.destinations_lost, 1);
    EXPECT_EQ(report.outline_items, 1);
}

TEST(KeptDocument, CatalogPartsAreMappedOrLeftOut) {
    Output out;
    vellix::KeepReport report;
    build(out, report);
    const Value catalog = out.object(1);
    EXPECT_FALSE(catalog.get("/StructTreeRoot"));
    EXPECT_FALSE(catalog.get("/MarkInfo"));
    EXPECT_EQ(catalog.get("/Lang")->text, "(en)");
    EXPECT_TRUE(catalog.get("/PageLabels"));
    // FitH on a page turned by 90 is FitV: the top 500 shows at x = 300.
    const Value* open = catalog.get("/OpenAction");
    ASSERT_TRUE(open && open->items.size() == 3);
    EXPECT_EQ(open->items[0].ref, 3);
    EXPECT_EQ(open->items[1].text, "/FitV");
    EXPECT_EQ(open->items[2].number, 300);

    const Value item = out.deref(out.deref(catalog.get("/Outlines")).get("/First"));
    EXPECT_EQ(item.get("/Title")->text, "(One)");
    EXPECT_FALSE(item.get("/SE"));
    const Value* fitr = item.get("/Dest");
    ASSERT_TRUE(fitr && fitr->items.size() == 6);
    EXPECT_EQ((std::vector<double>{fitr->items[2].number, fitr->items[3].number,
                                   fitr->items[4].number, fitr->items[5].number}),
              (std::vector<double>{10, 200, 100, 290}));

    const Value names = out.deref(catalog.get("/Names")->get("/Dests"));
    const Value* pair = names.get("/Names");
    ASSERT_TRUE(pair && pair->items.size() == 2);
    EXPECT_EQ(pair->items[1].items[0].ref, 6);
    EXPECT_EQ(pair->items[1].items[2].number, 100);

    // The trailer names the copied /Info; no structure element was copied.
    EXPECT_NE(out.text.find("/Info "), std::string::npos);
    EXPECT_EQ(out.text.find("(Kept)"), out.text.rfind("(Kept)"));
    EXPECT_NE(out.text.find("(Kept)"), std::string::npos);
    EXPECT_EQ(out.text.find("/StructElem"), std::string::npos);
    ASSERT_FALSE(report.dropped.empty());
    EXPECT_EQ(report.dropped[0].first, "structure tree");

    vtest::TempDir tmp;
    const std::string path = tmp.file("kept.pdf", out.text);
    int status = 0;
    const std::string check =
        vtest::run_command("command -v qpdf >/dev/null && qpdf --check " + path + " 2>&1", &status);
    if (check.empty()) GTEST_SKIP() << "qpdf missing";
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

TEST(KeptDocument, AttachmentsKeptOrLeftOut) {
    for (const bool kept : {true, false}) {
        Output out;
        vellix::KeepReport report;
        build(out, report, kept);
        const Value catalog = out.object(1);
        const Value* names = catalog.get("/Names");
        ASSERT_TRUE(names) << kept;
        EXPECT_TRUE(names->get("/Dests")) << kept;
        EXPECT_EQ(names->get("/EmbeddedFiles") != nullptr, kept);
        EXPECT_EQ(catalog.get("/AF") != nullptr, kept);
        EXPECT_EQ(out.text.find("attached") != std::string::npos, kept);
        bool reported = false;
        for (const auto& [part, why] : report.dropped) reported |= part == "attachments";
        EXPECT_EQ(reported, !kept);
    }
}

}  // namespace
