// Loops in the outline and in the form fields' /Kids, cut where they repeat
// in a kept document: the written trees are trees, their links agree, and
// the report tells each repair after those the loader made.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lex/editable_value.h"
#include "load/doc.h"
#include "load/object_text.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "write/scale_doc.h"

namespace {

using vellix::EditableValue;
using vellix::ValueKind;
using vtest::Obj;

struct Output {
    vellix::PdfDoc doc;
    vellix::KeepReport report;

    EditableValue object(std::int64_t num) const {
        const vellix::ObjEntry* e = doc.find(num);
        if (!e) return {};
        const vellix::TextSpan t = vellix::object_body(doc, *e);
        return vellix::parse_editable(t.buf, t.from, t.to).value_or(EditableValue{});
    }
    EditableValue deref(const EditableValue* ref) const {
        return ref && ref->is(ValueKind::Ref) ? object(ref->ref) : EditableValue{};
    }
    std::int64_t num(const EditableValue* ref) const {
        return ref && ref->is(ValueKind::Ref) ? ref->ref : 0;
    }
};

void build(Output& out, const std::vector<Obj>& objs) {
    vellix::PdfDoc in;
    ASSERT_TRUE(vtest::load_fixture(vtest::make_pdf(objs), in));
    in.repairs.push_back("told by the loader");
    vellix::ScaleOptions options;
    options.keep_document = true;
    options.annotations = vellix::AnnotationMode::Live;
    options.report = &out.report;
    out.report.repaired = in.repairs;
    vellix::ByteBuf buf;
    ASSERT_TRUE(vellix::build_output(in, {vellix::ScaleMode::Percent, 0, 0, 1.0}, options, buf,
                                     std::uint64_t{1} << 30));
    ASSERT_TRUE(vellix::doc_load_image(
        std::vector<std::uint8_t>(buf.data(), buf.data() + buf.len()), "out.pdf", out.doc));
}

const Obj kPages{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
const Obj kPage{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};

// The outline root 10 holds A (11) -> B (12) -> C (13) -> A again; B's only
// child D (14) names B as its own child and C as its parent.
const std::vector<Obj> kOutlineLoops = {
    {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>"},
    kPages,
    kPage,
    {10, "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 3 >>"},
    {11, "<< /Title (A) /Parent 10 0 R /Next 12 0 R >>"},
    {12,
     "<< /Title (B) /Parent 10 0 R /Prev 11 0 R /Next 13 0 R /First 14 0 R /Last 14 0 R "
     "/Count 1 >>"},
    {13, "<< /Title (C) /Parent 10 0 R /Prev 12 0 R /Next 11 0 R /Dest [3 0 R /Fit] >>"},
    {14, "<< /Title (D) /Parent 13 0 R /First 12 0 R /Last 12 0 R /Count 1 >>"},
};

TEST(TreeLinks, OutlineLoopsAreCutAtTheRepeat) {
    Output out;
    build(out, kOutlineLoops);
    const EditableValue catalog = out.object(1);
    const EditableValue root = out.deref(catalog.get("Outlines"));
    const std::int64_t root_num = out.num(catalog.get("Outlines"));
    // Walked as a reader walks it, every item once.
    std::vector<std::string> titles;
    std::set<std::int64_t> seen;
    std::int64_t last = 0;
    for (std::int64_t at = out.num(root.get("First")); at > 0;) {
        ASSERT_TRUE(seen.insert(at).second) << "a loop at " << at;
        const EditableValue item = out.object(at);
        titles.push_back(item.get("Title")->text);
        EXPECT_EQ(out.num(item.get("Parent")), root_num);
        if (item.get("Title")->text == "(B)") {
            const EditableValue d = out.deref(item.get("First"));
            EXPECT_EQ(d.get("Title")->text, "(D)");
            // D's parent is B, the item that lists it; its loop back is gone
            // with the count and the last child it named.
            EXPECT_EQ(out.num(d.get("Parent")), at);
            EXPECT_FALSE(d.get("First"));
            EXPECT_FALSE(d.get("Last"));
            EXPECT_FALSE(d.get("Count"));
        }
        last = at;
        at = out.num(item.get("Next"));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"(A)", "(B)", "(C)"}));
    EXPECT_EQ(out.num(root.get("Last")), last);
    EXPECT_EQ(out.report.repaired,
              (std::vector<std::string>{
                  "told by the loader", "2 loops in the outline broken (the first: object 12)",
                  "a /Parent naming another item than the one that lists it, set to that one: "
                  "object 14"}));
    EXPECT_EQ(out.report.outline_items, 4);
}

TEST(TreeLinks, FieldKidsLoopsAreCut) {
    Output out;
    build(out, {
                   {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 19 0 R >>"},
                   kPages,
                   kPage,
                   {19, "<< /Fields [20 0 R 23 0 R] >>"},
                   {20, "<< /T (f) /Kids [21 0 R] >>"},
                   {21, "<< /T (g) /Parent 20 0 R /Kids [22 0 R 20 0 R] >>"},
                   {22, "<< /T (h) /Parent 21 0 R /FT /Tx /Kids [21 0 R] >>"},
                   // Listed in /Fields and as a kid: shared, not a loop.
                   {23, "<< /T (k) /Kids [22 0 R] >>"},
               });
    const EditableValue form = out.deref(out.object(1).get("AcroForm"));
    const EditableValue* fields = form.get("Fields");
    ASSERT_TRUE(fields && fields->items.size() == 2);
    const EditableValue f = out.deref(&fields->items[0]);
    const EditableValue* f_kids = f.get("Kids");
    ASSERT_TRUE(f_kids && f_kids->items.size() == 1);
    const EditableValue g = out.deref(&f_kids->items[0]);
    const EditableValue* g_kids = g.get("Kids");
    ASSERT_TRUE(g_kids);
    ASSERT_EQ(g_kids->items.size(), 1u);  // h stays, f (its ancestor) goes
    const EditableValue h = out.deref(&g_kids->items[0]);
    EXPECT_EQ(h.get("T")->text, "(h)");
    EXPECT_FALSE(h.get("Kids"));  // left without kids: a terminal field
    const EditableValue k = out.deref(&fields->items[1]);
    ASSERT_TRUE(k.get("Kids"));
    EXPECT_EQ(k.get("Kids")->items.size(), 1u);
    EXPECT_EQ(out.report.repaired,
              (std::vector<std::string>{
                  "told by the loader",
                  "2 loops in the form fields' /Kids broken (the first: object 21)"}));
}

TEST(TreeLinks, SoundTreesNeedNoRepair) {
    Output out;
    build(out, {
                   {1,
                    "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /AcroForm << /Fields [20 "
                    "0 R] >> >>"},
                   kPages,
                   kPage,
                   {10, "<< /Type /Outlines /First 11 0 R /Last 12 0 R /Count 2 >>"},
                   {11,
                    "<< /Title (A) /Parent 10 0 R /Next 12 0 R /First 13 0 R /Last 13 0 R "
                    "/Count 1 >>"},
                   {12, "<< /Title (B) /Parent 10 0 R /Prev 11 0 R >>"},
                   {13, "<< /Title (A1) /Parent 11 0 R >>"},
                   {20, "<< /T (f) /Kids [21 0 R 22 0 R] >>"},
                   {21, "<< /T (g) /Parent 20 0 R /FT /Tx >>"},
                   {22, "<< /T (h) /Parent 20 0 R /FT /Tx >>"},
               });
    EXPECT_EQ(out.report.repaired, std::vector<std::string>{"told by the loader"});
    EXPECT_EQ(out.report.outline_items, 3);
    EXPECT_EQ(out.report.fields, 3);
    const EditableValue a = out.deref(out.deref(out.object(1).get("Outlines")).get("First"));
    EXPECT_TRUE(a.get("First") && a.get("Next") && a.get("Count"));
}

}  // namespace
