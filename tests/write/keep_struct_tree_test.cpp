// The kept structure tree on small fixtures: marked content pointed at the
// page's form through marked-content references, the page and its form both
// keyed into the parent tree, an object reference to the kept annotation;
// the elements of pages not written left out with their parent-tree entries;
// loops, shared elements, repeated numbers and deep chains cut and reported.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lex/editable_value.h"
#include "load/doc.h"
#include "load/limits.h"
#include "load/object_text.h"
#include "support/fixture.h"
#include "support/kept_output.h"
#include "support/load_fixture.h"
#include "write/scale_doc.h"

namespace {

using vellix::EditableValue;

const char* const kMarked = "/P <</MCID 0>> BDC 0 0 m 1 1 l S EMC /P <</MCID 1>> BDC EMC";

// Two pages; page 1 holds MCIDs 0 and 1 of element 42 and a link (element
// 43), page 2 holds MCID 0 of element 45, under a section.
std::vector<vtest::Obj> tagged() {
    return {
        {1,
         "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 40 0 R /MarkInfo << /Marked true >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 0 /Annots [10 0 R] "
         "/Contents 5 0 R >>"},
        {4,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 1 /Contents 6 0 R "
         ">>"},
        {5, vtest::stream("", kMarked)},
        {6, vtest::stream("", "/P <</MCID 0>> BDC EMC")},
        {10,
         "<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /StructParent 2 /A << /S /URI /URI "
         "(http://example.org/) >> >>"},
        {40,
         "<< /Type /StructTreeRoot /K 41 0 R /ParentTree 50 0 R /ParentTreeNextKey 3 /RoleMap << "
         "/Para /P >> >>"},
        {41, "<< /Type /StructElem /S /Document /P 40 0 R /K [42 0 R 43 0 R 44 0 R] >>"},
        {42,
         "<< /Type /StructElem /S /Para /P 41 0 R /Pg 3 0 R /K [0 1] /Alt (first) /A << /O "
         "/Layout /BBox [20 40 100 200] >> >>"},
        {43,
         "<< /Type /StructElem /S /Link /P 41 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 10 0 R >> >>"},
        {44, "<< /Type /StructElem /S /Sect /P 41 0 R /K 45 0 R >>"},
        {45, "<< /Type /StructElem /S /P /P 44 0 R /Pg 4 0 R /K 0 /A [46 0 R 0] >>"},
        {46, "<< /O /Layout /BBox [0 0 200 100] /Placement /Block >>"},
        {50, "<< /Kids [51 0 R 52 0 R] >>"},
        {51, "<< /Nums [0 [42 0 R 42 0 R] 1 [45 0 R]] >>"},
        {52, "<< /Nums [2 43 0 R] >>"},
    };
}

struct Output : vtest::KeptOutput {
    EditableValue root() const { return deref(object(1).get("StructTreeRoot")); }
    // The parent tree's flat /Nums as key -> value.
    std::vector<std::pair<std::int64_t, EditableValue>> parent_tree() const {
        std::vector<std::pair<std::int64_t, EditableValue>> out;
        const EditableValue tree = deref(root().get("ParentTree"));
        const EditableValue* nums = tree.get("Nums");
        if (!nums) return out;
        for (std::size_t i = 0; i + 1 < nums->items.size(); i += 2)
            out.emplace_back(static_cast<std::int64_t>(nums->items[i].number), nums->items[i + 1]);
        return out;
    }
};

// Writes pdf kept, with only the input pages listed in pages when given.
void build(Output& out, const std::string& pdf, const std::vector<std::size_t>& pages = {}) {
    vellix::PdfDoc in;
    ASSERT_TRUE(vtest::load_fixture(pdf, in));
    if (!pages.empty()) {
        std::vector<vellix::PageInfo> kept;
        for (const std::size_t i : pages) kept.push_back(in.pages[i]);
        in.pages = kept;
    }
    ASSERT_TRUE(
        vtest::write_kept(in, {vellix::ScaleMode::Percent, 0, 0, 0.5}, vtest::kept_options(), out));
}

void expect_mcr(const EditableValue& mcr, std::int64_t page, std::int64_t form, const char* mcid) {
    EXPECT_TRUE(mcr.get("Type") && mcr.get("Type")->is_name("MCR"));
    ASSERT_TRUE(mcr.get("Pg") && mcr.get("Stm") && mcr.get("MCID"));
    EXPECT_EQ(mcr.get("Pg")->ref, page);
    EXPECT_EQ(mcr.get("Stm")->ref, form);
    EXPECT_EQ(mcr.get("MCID")->text, mcid);
}

// New page i is object 3i + 3 and draws form 3i + 4.
TEST(KeptStructTree, MarkedContentIsReachedThroughTheForm) {
    Output out;
    build(out, vtest::make_pdf(tagged()));
    const EditableValue root = out.root();
    ASSERT_TRUE(root.get("Type") && root.get("Type")->is_name("StructTreeRoot"));
    EXPECT_EQ(root.get("RoleMap")->get("Para")->text, "/P");
    EXPECT_TRUE(out.object(1).get("MarkInfo"));
    const EditableValue doc = out.deref(root.get("K"));
    ASSERT_EQ(doc.get("K")->items.size(), 3u);
    EXPECT_EQ(doc.get("P")->ref, out.object(1).get("StructTreeRoot")->ref);

    const EditableValue para = out.deref(&doc.get("K")->items[0]);
    EXPECT_EQ(para.get("Alt")->text, "(first)");
    // Layout boxes lie in the page's coordinates: at half size, half as large.
    EXPECT_EQ(vellix::numbers_of(para.get("A")->get("BBox")),
              (std::vector<double>{10, 20, 50, 100}));
    EXPECT_EQ(para.get("Pg")->ref, 3);
    ASSERT_EQ(para.get("K")->items.size(), 2u);
    expect_mcr(para.get("K")->items[0], 3, 4, "0");
    expect_mcr(para.get("K")->items[1], 3, 4, "1");

    // The link's object reference names the annotation the new page lists.
    const EditableValue link = out.deref(&doc.get("K")->items[1]);
    const EditableValue* objr = link.get("K");
    ASSERT_TRUE(objr && objr->get("Obj"));
    EXPECT_EQ(objr->get("Obj")->ref, out.object(3).get("Annots")->items[0].ref);
    EXPECT_EQ(objr->get("Pg")->ref, 3);
    EXPECT_EQ(out.deref(objr->get("Obj")).get("StructParent")->text, "2");

    // The section's paragraph, on page 2.
    const EditableValue sect = out.deref(&doc.get("K")->items[2]);
    const EditableValue p2 = out.deref(sect.get("K"));
    expect_mcr(*p2.get("K"), 6, 7, "0");
    EXPECT_EQ(p2.get("P")->ref, doc.get("K")->items[2].ref);
    const EditableValue layout = out.deref(&p2.get("A")->items[0]);
    EXPECT_EQ(vellix::numbers_of(layout.get("BBox")), (std::vector<double>{0, 0, 100, 50}));
    EXPECT_TRUE(layout.get("Placement")->is_name("Block"));

    // Pages keep their keys; each form takes a new one naming the same array.
    EXPECT_EQ(out.object(3).get("StructParents")->text, "0");
    EXPECT_EQ(out.object(6).get("StructParents")->text, "1");
    EXPECT_EQ(out.object(4).get("StructParents")->text, "3");
    EXPECT_EQ(out.object(7).get("StructParents")->text, "4");
    const auto tree = out.parent_tree();
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[0].second.ref, tree[3].second.ref);
    EXPECT_EQ(tree[1].second.ref, tree[4].second.ref);
    const EditableValue arr0 = out.deref(&tree[0].second);
    ASSERT_EQ(arr0.items.size(), 2u);
    EXPECT_EQ(arr0.items[0].ref, doc.get("K")->items[0].ref);
    EXPECT_EQ(tree[2].second.ref, doc.get("K")->items[1].ref);
    EXPECT_EQ(root.get("ParentTreeNextKey")->text, "5");
    EXPECT_TRUE(out.report.repaired.empty());
    vtest::expect_qpdf_clean(out.text);
}

// Only page 2 written: the paragraph and the link of page 1 go, with their
// parent-tree entries; the section stays.
TEST(KeptStructTree, PagesNotWrittenTakeTheirElementsAlong) {
    Output out;
    build(out, vtest::make_pdf(tagged()), {1});
    const EditableValue doc = out.deref(out.root().get("K"));
    ASSERT_TRUE(doc.get("K") && doc.get("K")->is_array());
    ASSERT_EQ(doc.get("K")->items.size(), 1u);
    const EditableValue sect = out.deref(&doc.get("K")->items[0]);
    EXPECT_TRUE(sect.get("S")->is_name("Sect"));
    expect_mcr(*out.deref(sect.get("K")).get("K"), 3, 4, "0");
    const auto tree = out.parent_tree();
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].first, 1);
    EXPECT_EQ(tree[1].first, 3);
    EXPECT_EQ(out.text.find("/Link"), std::string::npos);
    EXPECT_EQ(out.text.find("(first)"), std::string::npos);
    vtest::expect_qpdf_clean(out.text);
}

// A page written twice: both new pages keep the key, the marked content
// points at the first.
TEST(KeptStructTree, APageWrittenTwiceKeepsOneElementTree) {
    Output out;
    build(out, vtest::make_pdf(tagged()), {0, 0});
    EXPECT_EQ(out.object(3).get("StructParents")->text, "0");
    EXPECT_EQ(out.object(6).get("StructParents")->text, "0");
    EXPECT_EQ(out.object(4).get("StructParents")->text, out.object(7).get("StructParents")->text);
    const EditableValue doc = out.deref(out.root().get("K"));
    ASSERT_EQ(doc.get("K")->items.size(), 2u);
    expect_mcr(out.deref(&doc.get("K")->items[0]).get("K")->items[0], 3, 4, "0");
    vtest::expect_qpdf_clean(out.text);
}

TEST(KeptStructTree, HostileShapesAreCutAndReported) {
    struct Case {
        const char* name;
        std::vector<vtest::Obj> change;
        const char* repair;
    };
    const std::vector<Case> cases = {
        {"loop in /K",
         {{45, "<< /Type /StructElem /S /P /P 44 0 R /Pg 4 0 R /K [0 41 0 R] >>"}},
         "structure tree: a loop of elements cut"},
        {"element listed twice",
         {{41, "<< /Type /StructElem /S /Document /P 40 0 R /K [42 0 R 43 0 R 44 0 R 42 0 R] >>"}},
         "structure tree: an element listed by two parents kept under the first"},
        {"parent tree number repeated",
         {{52, "<< /Nums [2 43 0 R 0 [45 0 R]] >>"}},
         "structure tree: a parent-tree number listed twice (the first kept)"},
        {"/P loop",
         {{44, "<< /Type /StructElem /S /Sect /P 45 0 R /K 45 0 R >>"}},
         "structure tree: an element's /P named another than its parent"},
        {"parent tree loop",
         {{51, "<< /Kids [50 0 R] /Nums [0 [42 0 R 42 0 R] 1 [45 0 R]] >>"}},
         "structure tree: a loop in the parent tree cut"},
        {"/K an array object",
         {{41, "<< /Type /StructElem /S /Document /P 40 0 R /K 60 0 R >>"},
          {60, "[42 0 R 43 0 R 44 0 R]"}},
         nullptr},
        {"an annotation listed as an element",
         {{42,
           "<< /Type /StructElem /S /Para /P 41 0 R /Pg 3 0 R /K [0 1 10 0 R] /Alt (first) >>"}},
         nullptr},
        {"MCIDs no element claims",
         {{6, vtest::stream("", "/P <</MCID 0>> BDC EMC /P <</MCID 7>> BDC EMC")}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<vtest::Obj> objs = tagged();
        for (const vtest::Obj& o : c.change) {
            bool replaced = false;
            for (vtest::Obj& old : objs)
                if (old.num == o.num) old = o, replaced = true;
            if (!replaced) objs.push_back(o);
        }
        Output out;
        build(out, vtest::make_pdf(objs));
        if (c.repair) {
            EXPECT_NE(std::find(out.report.repaired.begin(), out.report.repaired.end(), c.repair),
                      out.report.repaired.end());
        } else {
            EXPECT_TRUE(out.report.repaired.empty());
        }
        // Each element is written once, under one parent.
        std::size_t sects = 0;
        for (std::size_t at = out.text.find("/S /Sect"); at != std::string::npos;
             at = out.text.find("/S /Sect", at + 1))
            ++sects;
        EXPECT_EQ(sects, 1u);
        EXPECT_EQ(out.parent_tree().size(), 5u);
        const EditableValue doc = out.deref(out.root().get("K"));
        ASSERT_TRUE(doc.get("K") && doc.get("K")->is_array());
        EXPECT_EQ(doc.get("K")->items.size(), 3u);
        // The annotation stays an annotation, never rewritten as an element.
        const EditableValue annot = out.deref(&out.object(3).get("Annots")->items[0]);
        EXPECT_TRUE(annot.get("Rect") && !annot.get("K") && annot.get("P")->ref == 3);
        vtest::expect_qpdf_clean(out.text);
    }
}

// A chain deeper than the limit: the walk stops there, says so, and what
// lies below is left out (here all of it, its only content being deepest).
TEST(KeptStructTree, DeepChainsStopAtTheLimit) {
    std::vector<vtest::Obj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 10 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 0 /Contents 4 0 R "
         ">>"},
        {4, vtest::stream("", kMarked)},
        {10, "<< /Type /StructTreeRoot /K 11 0 R /ParentTree << /Nums [0 [11 0 R]] >> >>"},
    };
    const int depth = static_cast<int>(vellix::kMaxStructDepth) + 100;
    for (int k = 0; k < depth; ++k) {
        const int num = 11 + k;
        const std::string kid = k + 1 < depth ? std::to_string(num + 1) + " 0 R" : "0";
        objs.push_back({num, "<< /S /Div /P " + std::to_string(k ? num - 1 : 10) +
                                 " 0 R /Pg 3 0 R /K " + kid + " >>"});
    }
    Output out;
    build(out, vtest::make_pdf(objs));
    ASSERT_FALSE(out.report.repaired.empty());
    EXPECT_NE(out.report.repaired.back().find("levels left out"), std::string::npos);
    EXPECT_EQ(out.text.find("/S /Div"), std::string::npos);
    EXPECT_TRUE(out.parent_tree().empty());
    vtest::expect_qpdf_clean(out.text);
}

// Many elements under one parent: the walk and the parent tree stay linear.
TEST(KeptStructTree, AWideTreeIsWrittenWhole) {
    constexpr int kElements = 50000;
    std::vector<vtest::Obj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 10 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 0 /Contents 4 0 R "
         ">>"},
        {4, vtest::stream("", kMarked)},
    };
    std::string kids, arr;
    for (int k = 0; k < kElements; ++k) {
        const std::string ref = std::to_string(100 + k) + " 0 R";
        kids += " " + ref;
        arr += " " + ref;
        objs.push_back(
            {100 + k, "<< /S /Span /P 10 0 R /Pg 3 0 R /K " + std::to_string(k) + " >>"});
    }
    objs.push_back({10, "<< /Type /StructTreeRoot /K [" + kids + "] /ParentTree << /Nums [0 [" +
                            arr + "]] >> >>"});
    Output out;
    build(out, vtest::make_pdf(objs));
    EXPECT_EQ(out.root().get("K")->items.size(), static_cast<std::size_t>(kElements));
    const auto tree = out.parent_tree();
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(out.deref(&tree[1].second).items.size(), static_cast<std::size_t>(kElements));
}

}  // namespace
