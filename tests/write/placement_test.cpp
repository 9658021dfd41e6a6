// Page placement: the target check, the scale, translation and new page size
// for every rotation and both modes, the drawing operator and the form header.
#include "write/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "load/page_rotation.h"
#include "support/fixture.h"
#include "support/load_fixture.h"

namespace {

using vellix::PageInfo;
using vellix::ScaleMode;
using vellix::ScaleTarget;

// Serves as a bad input and also as the starting value of the bounds in the centring test.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes the lower-left corner and the size, not two corners: box(50, 50, 612, 792) prints as /BBox
// [50 50 662 842].
PageInfo box(double x0, double y0, double w, double h) {
    PageInfo p;
    p.obj_num = 3;
    p.x0 = x0;
    p.y0 = y0;
    p.width = w;
    p.height = h;
    return p;
}

ScaleTarget fit(double w, double h) {
    return {ScaleMode::Fit, w, h, 1.0};
}
// The factor is a fraction, so 0.5 means half size. Width and height are left 0, since this mode
// derives the new page's size from the page itself.
ScaleTarget percent(double f) {
    return {ScaleMode::Percent, 0, 0, f};
}

// Known placements, with the operator and header texts they must print.
TEST(Placement, KnownPages) {
    struct Case {
        const char* name;
        PageInfo info;
        std::int64_t rotation;
        ScaleTarget target;
        double media_w, media_h;
        // Compared as whole text, so spacing, line ends and digits all count. Fractions print with
        // four decimals and small whole numbers without: a scale of 1 is "1", a scale of 0.5 is
        // "0.5000".
        const char* op;
        const char* header;
    };
    // The form's matrix is built from the page's size and leaves the origin to the operator. At
    // origin 50 turned 180, x becomes 612 - x, so 50..662 turns into 562..-50, and the offset of
    // +50 brings that to 612..0. Turned 270, the new x is 792 - y and needs +50, while the new y
    // is the old x and needs -50.
    const Case cases[] = {
        {"letter on A4", box(0, 0, 612, 792), 0, fit(595.28, 841.89), 595.28, 841.89,
         "q 0.9727 0 0 0.9727 0 35.7638 cm /F0 Do Q\n",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Length 0 >> stream\n"},
        {"letter turned 90 on A4", box(0, 0, 612, 792), 90, fit(595.28, 841.89), 595.28, 841.89,
         "q 0.7516 0 0 0.7516 0 190.9505 cm /F0 Do Q\n",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [0 -1 1 0 0 612] "
         "/Length 0 >> stream\n"},
        {"half size", box(0, 0, 612, 792), 0, percent(0.5), 306, 396,
         "q 0.5000 0 0 0.5000 0 0 cm /F0 Do Q\n",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Length 0 >> stream\n"},
        {"half size turned 90", box(0, 0, 612, 792), 90, percent(0.5), 396, 306,
         "q 0.5000 0 0 0.5000 0 0 cm /F0 Do Q\n",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [0 -1 1 0 0 612] "
         "/Length 0 >> stream\n"},
        {"origin at 50", box(50, 50, 612, 792), 0, percent(1), 612, 792,
         "q 1 0 0 1 -50 -50 cm /F0 Do Q\n",
         "<< /Type /XObject /Subtype /Form /BBox [50 50 662 842] /Length 0 >> stream\n"},
        {"origin at 50 turned 180", box(50, 50, 612, 792), 180, percent(1), 612, 792,
         "q 1 0 0 1 50 50 cm /F0 Do Q\n",
         "<< /Type /XObject /Subtype /Form /BBox [50 50 662 842] /Matrix [-1 0 0 -1 612 792] "
         "/Length 0 >> stream\n"},
        {"origin at 50 turned 270", box(50, 50, 612, 792), 270, percent(1), 792, 612,
         "q 1 0 0 1 50 -50 cm /F0 Do Q\n",
         "<< /Type /XObject /Subtype /Form /BBox [50 50 662 842] /Matrix [0 1 -1 0 792 0] "
         "/Length 0 >> stream\n"},
        {"45 is placed unturned", box(50, 50, 612, 792), 45, percent(1), 612, 792,
         "q 1 0 0 1 -50 -50 cm /F0 Do Q\n",
         "<< /Type /XObject /Subtype /Form /BBox [50 50 662 842] /Length 0 >> stream\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = vellix::place_page(c.info, c.rotation, c.target);
        ASSERT_TRUE(p.has_value());
        // The rotation is passed through as given, even 45, which is placed without a turn.
        EXPECT_EQ(p->rotation, c.rotation);
        EXPECT_DOUBLE_EQ(p->media_w, c.media_w);
        EXPECT_DOUBLE_EQ(p->media_h, c.media_h);
        EXPECT_EQ(vellix::form_operator(p->scale, p->tx, p->ty), c.op);
        EXPECT_EQ(vellix::form_header(c.info, c.rotation, 0, ""), c.header);
    }
}

// The form's matrix from its header, [a b c d e f]; identity without one.
std::vector<double> header_matrix(const std::string& header) {
    // A header without /Matrix is a valid outcome, not an error: unturned pages are written that
    // way, and the identity lets the caller treat both alike.
    const auto at = header.find("/Matrix [");
    if (at == std::string::npos) return {1, 0, 0, 1, 0, 0};
    // Skips the nine characters of "/Matrix [". The sixth number ends at the closing bracket, so
    // the rest of the header is never read.
    std::istringstream in(header.substr(at + 9));
    std::vector<double> m(6);
    for (double& v : m) in >> v;
    return m;
}

// Whatever the box, rotation and mode, the page box, turned by the form's
// matrix and placed by the operator, lands centred on the new page: touching
// two opposite edges when fitted, covering the page exactly when scaled.
TEST(Placement, BoxLandsCentredOnTheNewPage) {
    // Covers an origin at 0, a shifted one, a negative one, and a strip 20 times as wide as it is
    // high, for which a turn changes which side limits the fit.
    const PageInfo boxes[] = {box(0, 0, 612, 792), box(50, 50, 612, 792), box(-30, 40, 300, 500),
                              box(10, 20, 2000, 100)};
    const std::int64_t rotations[] = {0, 90, 180, 270, 45};
    // Portrait, landscape and square papers, then unchanged, reduced and enlarged pages.
    const ScaleTarget targets[] = {fit(595.28, 841.89), fit(842, 595),  fit(100, 100),
                                   percent(1),          percent(0.333), percent(2.5)};
    for (const PageInfo& info : boxes) {
        for (std::int64_t rot : rotations) {
            for (const ScaleTarget& t : targets) {
                SCOPED_TRACE(::testing::Message()
                             << "box " << info.x0 << " " << info.y0 << " " << info.width << " "
                             << info.height << " rot " << rot << " mode "
                             << static_cast<int>(t.mode) << " " << t.width << "x" << t.height
                             << " f " << t.factor);
                // As an example, the strip at (10, 20) unturned on 100 x 100 gets the scale
                // min(100 / 2000, 100 / 100) = 0.05. It covers 100 x 5, so the offsets are -0.5
                // and 47.5 - 1 = 46.5, and its edges land at 0 and 100 across, 47.5 and 52.5
                // upwards.
                const auto p = vellix::place_page(info, rot, t);
                ASSERT_TRUE(p.has_value());
                const auto m = header_matrix(vellix::form_header(info, rot, 0, ""));
                // The bounds start inside out, so the first corner sets all four.
                double lo_x = kInf, hi_x = -kInf, lo_y = kInf, hi_y = -kInf;
                // All four corners are needed, because a turn changes which of them ends up lowest
                // or leftmost.
                for (double x : {info.x0, info.x0 + info.width}) {
                    for (double y : {info.y0, info.y0 + info.height}) {
                        // PDF order for a matrix [a b c d e f]: the new x is a*x + c*y + e and the
                        // new y is b*x + d*y + f. The form's matrix applies first and the
                        // operator's scale and offset after it; swapping them would scale the
                        // matrix's own shift wrongly.
                        const double u = m[0] * x + m[2] * y + m[4];
                        const double v = m[1] * x + m[3] * y + m[5];
                        const double px = p->scale * u + p->tx, py = p->scale * v + p->ty;
                        lo_x = std::min(lo_x, px);
                        hi_x = std::max(hi_x, px);
                        lo_y = std::min(lo_y, py);
                        hi_y = std::max(hi_y, py);
                    }
                }
                // Grows with the page, so rounding is judged alike on small and large papers. The
                // offsets come from the placement and not from the printed operator, whose four
                // decimals would be far too coarse for this.
                const double eps = 1e-9 * std::max(p->media_w, p->media_h);
                EXPECT_NEAR(lo_x, p->media_w - hi_x, eps);  // equal side margins
                EXPECT_NEAR(lo_y, p->media_h - hi_y, eps);
                // Equal margins alone would also hold for a page that overhangs evenly on both
                // sides; these two checks rule that out.
                EXPECT_GE(lo_x, -eps);
                EXPECT_GE(lo_y, -eps);
                if (t.mode == ScaleMode::Fit) {
                    EXPECT_DOUBLE_EQ(p->media_w, t.width);
                    EXPECT_DOUBLE_EQ(p->media_h, t.height);
                    // The margins were just shown to be equal in pairs, so one margin of zero
                    // means that the opposite edge is touched as well.
                    EXPECT_LE(std::min(lo_x, lo_y), eps);  // touches two edges
                } else {
                    // Here the scale is the factor itself, and the new page is exactly the scaled
                    // box, with no margin on any side.
                    EXPECT_DOUBLE_EQ(p->scale, t.factor);
                    EXPECT_NEAR(lo_x, 0, eps);
                    EXPECT_NEAR(lo_y, 0, eps);
                }
            }
        }
    }
}

// The page object's own /Rotate wins when it is usable (a value 0 or more, or
// a negative multiple of 90), normalised to 0..359;
// otherwise the rotation inherited through the page tree stands.
TEST(Placement, EffectiveRotation) {
    struct Case {
        const char* page_rotate;  // entry of the page object
        const char* root_rotate;  // entry of the /Pages node
        std::int64_t expected;
    };
    // Full turns drop out: 450 - 360 = 90, and -450 + 720 = 270. A 0 or 720 on the page is a
    // usable value of 0 and still overrides the 90 above it. Signs are not treated alike: 45 is
    // kept while -45 is passed over. An inherited value is normalised too, 630 to 270.
    const Case cases[] = {
        {"", "", 0},
        {"/Rotate 90", "", 90},
        {"/Rotate 450", "", 90},
        {"/Rotate 45", "", 45},
        {"/Rotate 720", "/Rotate 90", 0},
        {"/Rotate 0", "/Rotate 90", 0},
        {"/Rotate -90", "/Rotate 90", 270},
        {"/Rotate -180", "/Rotate 90", 180},
        {"/Rotate -270", "", 90},
        {"/Rotate -450", "", 270},
        {"/Rotate -360", "/Rotate 90", 0},
        // Not a turn a viewer makes: the inherited one stands.
        {"/Rotate -45", "/Rotate 90", 90},
        {"/Rotate /Ninety", "/Rotate 180", 180},
        {"", "/Rotate 270", 270},
        {"", "/Rotate 630", 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page_rotate) + " under " + c.root_rotate);
        const std::string pdf = vtest::make_pdf({
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.root_rotate + " >>"},
            {3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") +
                    c.page_rotate + " >>"},
        });
        vellix::PdfDoc doc;
        ASSERT_TRUE(vtest::load_fixture(pdf, doc));
        const PageInfo& info = doc.pages.at(0);
        // The function gets both sources: the page object for its own /Rotate, and the page info
        // for the inherited value to fall back on.
        EXPECT_EQ(vellix::effective_rotation(doc, doc.find(info.obj_num), info), c.expected);
    }
    // A page without an object of its own keeps what it inherited.
    vellix::PdfDoc doc;
    PageInfo info = box(0, 0, 612, 792);
    // With no object to look at, the 180 in the page info is the only source left, and the empty
    // document is no obstacle.
    info.rotate = 180;
    EXPECT_EQ(vellix::effective_rotation(doc, nullptr, info), 180);
}

// An empty result stands for every case in which a number of the placement would not be finite or
// could not be printed. The 1e300 page times 1e10 passes the largest double, about 1.8e308, and
// 600 divided by an infinite width gives a scale of 0.
TEST(Placement, UnplaceablePagesFail) {
    struct Case {
        const char* name;
        PageInfo info;
        ScaleTarget target;
    };
    const Case cases[] = {
        {"NaN fit width", box(0, 0, 612, 792), fit(kNaN, 800)},
        {"NaN fit height", box(0, 0, 612, 792), fit(600, kNaN)},
        {"infinite page width gives scale 0", box(0, 0, kInf, 792), fit(600, 800)},
        {"page grown past double range", box(0, 0, 1e300, 1e300), percent(1e10)},
        {"origin too large to print whole", box(1e60, 0, 612, 792), percent(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(vellix::place_page(c.info, 0, c.target).has_value());
    }
}

TEST(Placement, TargetCheck) {
    vellix::PdfDoc doc;
    doc.pages.push_back(box(0, 0, 612, 792));
    vellix::PdfDoc empty;
    struct Case {
        const char* name;
        const vellix::PdfDoc* doc;
        ScaleTarget target;
        const char* message;  // null: passes
    };
    const Case cases[] = {
        {"no pages before bad dimensions", &empty, fit(0, 0), "input has no pages"},
        {"no pages with a good target", &empty, percent(1), "input has no pages"},
        {"A4", &doc, fit(595.28, 841.89), nullptr},
        {"zero width", &doc, fit(0, 842), "invalid target dimensions"},
        {"negative height", &doc, fit(595, -1), "invalid target dimensions"},
        {"infinite width", &doc, fit(kInf, 842), "invalid target dimensions"},
        {"infinite height", &doc, fit(595, kInf), "invalid target dimensions"},
        {"minus infinity", &doc, fit(-kInf, 842), "invalid target dimensions"},
        {"NaN fit target passes here", &doc, fit(kNaN, 842), nullptr},
        {"fit ignores the factor", &doc, {ScaleMode::Fit, 595, 842, -1}, nullptr},
        {"factor 1", &doc, percent(1), nullptr},
        {"factor 0", &doc, percent(0), "invalid target dimensions"},
        {"negative factor", &doc, percent(-0.5), "invalid target dimensions"},
        {"NaN factor", &doc, percent(kNaN), "invalid target dimensions"},
        {"infinite factor", &doc, percent(kInf), "invalid target dimensions"},
        {"percent ignores the box", &doc, {ScaleMode::Percent, -1, kInf, 2}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vellix::set_error(vellix::ErrorKind::internal, "earlier");
        const bool ok = vellix::check_scale_target(*c.doc, c.target);
        EXPECT_EQ(ok, c.message == nullptr);
        EXPECT_STREQ(vellix::error_text(), c.message ? c.message : "earlier");
    }
}

TEST(Placement, HeaderCarriesLengthAndEntriesUncut) {
    const PageInfo info = box(0, 0, 612, 792);
    // The entries start with their own space, because the header appends them directly after the
    // length. At 5000 characters they would show a cut by any buffer of a smaller fixed size.
    const std::string entries = " /Resources << /Font << " + std::string(5000, 'x') + " >> >>";
    const std::string h = vellix::form_header(info, 0, 1234567, entries);
    EXPECT_EQ(h, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Length 1234567" + entries +
                     " >> stream\n");
}

TEST(Placement, FormOperatorPrintsHugeOffsetsWhole) {
    // The offset 1e15 needs 21 characters with its four decimals and must come out in full,
    // without an exponent. It also shows that whole numbers lose their decimals only while they
    // are small enough: -3 is printed bare, 1e15 is not.
    EXPECT_EQ(vellix::form_operator(0.5, -3, 1e15),
              "q 0.5000 0 0 0.5000 -3 1000000000000000.0000 cm /F0 Do Q\n");
}

}  // namespace
