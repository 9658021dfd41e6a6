// The page policy of a fit (orientation, shrink-only, no-scale, anchor,
// margins, page box): known placements, the placement matrix read back from a
// written file, and where a rendered page's ink lands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "base/error.h"
#include "load/doc.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "support/ppm.h"
#include "write/placement.h"
#include "write/scale_doc.h"

namespace {

using vellix::PageAnchor;
using vellix::PageBoxKind;
using vellix::PageInfo;
using vellix::PaperOrientation;
using vellix::ScaleMode;
using vellix::ScaleOptions;
using vellix::ScaleTarget;

// Builds a page from its size alone. The origin stays at PageInfo's defaults, and the expected
// offsets below count on it being 0: only then are tx and ty the place of the page's lower-left
// corner on the paper.
PageInfo page(double w, double h) {
    PageInfo p;
    p.obj_num = 3;
    p.width = w;
    p.height = h;
    return p;
}

// Paper sizes in points. The last member is the factor of percent mode, which the target check
// ignores for a fit.
constexpr ScaleTarget kA4{ScaleMode::Fit, 595.28, 841.89, 1.0};
constexpr ScaleTarget kA3{ScaleMode::Fit, 841.89, 1190.55, 1.0};
constexpr ScaleTarget kA4Landscape{ScaleMode::Fit, 841.89, 595.28, 1.0};

// Lets a table row change a few options in place, starting from the defaults. The parameter is a
// plain function pointer, so only lambdas without captures convert to it; a row that needs a local
// value cannot use this helper.
ScaleOptions with(void (*set)(ScaleOptions&)) {
    ScaleOptions o;
    set(o);
    return o;
}

// Expected numbers worked out by hand from the paper, the room the margins
// leave and the anchor's share of the spare room.
TEST(PagePolicy, KnownPlacements) {
    struct Case {
        const char* name;
        PageInfo info;
        std::int64_t rotation;
        ScaleTarget target;
        ScaleOptions options;
        // The paper size after any turn by the orientation option, then the scale, then the offset
        // from the paper's lower-left corner. For letter on A4 the width decides: 595.28 / 612 =
        // 0.97268. The height becomes 770.36, which leaves 71.53 spare; centring puts half of it,
        // 35.76, below the page, and a top anchor puts all of it there.
        double media_w, media_h, scale, tx, ty;
    };
    const PageInfo letter = page(612, 792), letter_across = page(792, 612);
    const Case cases[] = {
        {"default is centred", letter, 0, kA4, {}, 595.28, 841.89, 0.97268, 0, 35.76382},
        {"top-left", letter, 0, kA4, with([](ScaleOptions& o) { o.align = PageAnchor::top_left; }),
         595.28, 841.89, 0.97268, 0, 71.52765},
        {"top", letter, 0, kA4, with([](ScaleOptions& o) { o.align = PageAnchor::top; }), 595.28,
         841.89, 0.97268, 0, 71.52765},
        {"bottom-right", letter, 0, kA4,
         with([](ScaleOptions& o) { o.align = PageAnchor::bottom_right; }), 595.28, 841.89, 0.97268,
         0, 0},
        {"right keeps the height centred", letter, 0, kA4,
         with([](ScaleOptions& o) { o.align = PageAnchor::right; }), 595.28, 841.89, 0.97268, 0,
         35.76382},
        {"even margins", letter, 0, kA4, with([](ScaleOptions& o) {
             // The room is 523.28 x 769.89, so the scale is 523.28 / 612 = 0.85503. The height
             // then leaves 92.70 spare, and ty is the bottom margin plus half of that: 36 + 46.35
             // = 82.35.
             for (double& m : o.margin) m = 36;
         }),
         595.28, 841.89, 0.85503, 36, 82.35206},
        {"four margins", letter, 0, kA4, with([](ScaleOptions& o) {
             // Four different values pin the order of the array: top, right, bottom, left. The
             // height decides, (841.89 - 72 - 36) / 792 = 0.92663, so ty is just the bottom
             // margin. The width has 10.18 spare in a room of 577.28, so tx = 18 + 5.09.
             o.margin[0] = 72, o.margin[1] = 0, o.margin[2] = 36, o.margin[3] = 18;
         }),
         595.28, 841.89, 0.92663, 23.09159, 36},
        {"shrink-only keeps a page that fits", letter, 0, kA3,
         with([](ScaleOptions& o) { o.shrink_only = true; }), 841.89, 1190.55, 1, 114.945, 199.275},
        {"shrink-only still shrinks", letter, 0, kA4,
         with([](ScaleOptions& o) { o.shrink_only = true; }), 595.28, 841.89, 0.97268, 0, 35.76382},
        {"no-scale centres at full size", letter, 0, kA4,
         with([](ScaleOptions& o) { o.no_scale = true; }), 595.28, 841.89, 1, -8.36, 24.945},
        {"no-scale top-right inside margins",
         page(200, 100),
         0,
         {ScaleMode::Fit, 400, 400, 1},
         with([](ScaleOptions& o) {
             // Offsets are measured from the lower left, so the top and right margins come off the
             // far side: tx = 400 - 20 - 200 = 180 and ty = 400 - 10 - 100 = 290.
             o.no_scale = true, o.align = PageAnchor::top_right, o.margin[0] = 10, o.margin[1] = 20;
         }),
         400,
         400,
         1,
         180,
         290},
        {"as given: a landscape page on portrait A4",
         letter_across,
         0,
         kA4,
         {},
         595.28,
         841.89,
         0.75162,
         0,
         190.95045},
        {"auto turns the paper to a landscape page", letter_across, 0, kA4,
         with([](ScaleOptions& o) { o.orientation = PaperOrientation::automatic; }), 841.89, 595.28,
         0.97268, 35.76382, 0},
        {"auto follows the rotation", letter, 90, kA4,
         with([](ScaleOptions& o) { o.orientation = PaperOrientation::automatic; }), 841.89, 595.28,
         0.97268, 35.76382, 0},
        {"auto keeps portrait for a portrait page", letter, 0, kA4Landscape,
         with([](ScaleOptions& o) { o.orientation = PaperOrientation::automatic; }), 595.28, 841.89,
         0.97268, 0, 35.76382},
        {"landscape forced", letter, 0, kA4,
         with([](ScaleOptions& o) { o.orientation = PaperOrientation::landscape; }), 841.89, 595.28,
         0.75162, 190.95045, 0},
        {"portrait forced", letter, 0, kA4Landscape,
         with([](ScaleOptions& o) { o.orientation = PaperOrientation::portrait; }), 595.28, 841.89,
         0.97268, 0, 35.76382},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = vellix::place_page(c.info, c.rotation, c.target, c.options);
        ASSERT_TRUE(p.has_value());
        // The paper size is only copied or swapped, never computed, so it must match almost
        // exactly. The scale and offsets below are held to the digits the table gives.
        EXPECT_NEAR(p->media_w, c.media_w, 1e-9);
        EXPECT_NEAR(p->media_h, c.media_h, 1e-9);
        EXPECT_NEAR(p->scale, c.scale, 1e-5);
        EXPECT_NEAR(p->tx, c.tx, 1e-4);
        EXPECT_NEAR(p->ty, c.ty, 1e-4);
    }
    // Margins that leave no room place nothing.
    ScaleOptions wide;
    // Left and right margins together take 600 of the 595.28 points of width. The result must be
    // empty, not a placement with a negative scale.
    wide.margin[1] = wide.margin[3] = 300;
    EXPECT_FALSE(vellix::place_page(letter, 0, kA4, wide).has_value());
}

// A page whose four boxes differ: a blue media box, inside it the crop box,
// the trim box and an art box of their own.
const std::string kBoxesPage = vtest::one_page_pdf(
    "/MediaBox [0 0 400 300] /CropBox [10 10 390 290] /TrimBox [50 40 350 260] "
    "/BleedBox [40 30 360 270] /ArtBox [100 100 200 200] /Contents 4 0 R",
    {{4, vtest::stream("", "0 0 1 rg 0 0 400 300 re f")}});

// Uses EXPECT because the fatal ASSERT macros work only in functions that return void. After a
// failed load the caller therefore goes on with whatever the document holds.
vellix::PdfDoc load(const std::string& pdf) {
    vellix::PdfDoc doc;
    EXPECT_TRUE(vtest::load_fixture(pdf, doc));
    return doc;
}

// Returns the whole output file as a string. The length is passed explicitly, since a PDF may hold
// zero bytes that would end a C string early.
std::string build(const vellix::PdfDoc& doc, const ScaleTarget& t, const ScaleOptions& o) {
    vellix::ByteBuf out;
    EXPECT_TRUE(vellix::build_output(doc, t, o, out, std::uint64_t{1} << 30))
        << vellix::error_text();
    return std::string(reinterpret_cast<const char*>(out.data()), out.len());
}

// The chosen box is the form's /BBox, and the operator on the new page is the
// placement of that box: read back from the file, not from the function.
TEST(PagePolicy, WrittenFileCarriesTheBoxAndThePlacement) {
    const vellix::PdfDoc doc = load(kBoxesPage);
    // Captures the scale and the two offsets; the fourth number is matched but not compared. All
    // three patterns search the raw bytes and take the first match, so they depend on the exact
    // spacing of the output and on a content stream written without compression.
    const std::regex op(R"(q (\S+) 0 0 \S+ (\S+) (\S+) cm /F0 Do Q)");
    const std::regex bbox(R"(/BBox \[(\S+) (\S+) (\S+) (\S+)\])");
    const std::regex media(R"(/MediaBox \[0 0 (\S+) (\S+)\])");
    struct Case {
        PageBoxKind box;
        double x0, y0, x1, y1;
    };
    for (const Case& c :
         {Case{PageBoxKind::crop, 10, 10, 390, 290}, Case{PageBoxKind::media, 0, 0, 400, 300},
          Case{PageBoxKind::trim, 50, 40, 350, 260}, Case{PageBoxKind::bleed, 40, 30, 360, 270},
          Case{PageBoxKind::art, 100, 100, 200, 200}}) {
        SCOPED_TRACE(static_cast<int>(c.box));
        ScaleOptions o;
        o.box = c.box;
        o.align = PageAnchor::bottom_left;
        // Bottom and left margins of 20 leave a room of 600 x 600 on the 620 paper. With the
        // bottom-left anchor, the box's corner must then land on (20, 20).
        o.margin[2] = o.margin[3] = 20;
        const std::string pdf = build(doc, {ScaleMode::Fit, 620, 620, 1}, o);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(pdf, m, bbox));
        EXPECT_EQ(std::stod(m[1]), c.x0);
        EXPECT_EQ(std::stod(m[2]), c.y0);
        EXPECT_EQ(std::stod(m[3]), c.x1);
        EXPECT_EQ(std::stod(m[4]), c.y1);
        ASSERT_TRUE(std::regex_search(pdf, m, media));
        EXPECT_EQ(std::stod(m[1]), 620);
        EXPECT_EQ(std::stod(m[2]), 620);
        ASSERT_TRUE(std::regex_search(pdf, m, op));
        const double s = std::stod(m[1]);
        const double w = c.x1 - c.x0, h = c.y1 - c.y0;
        // The tighter side decides. The trim box is 300 x 220, so its scale is min(2, 2.727) = 2.
        // The tolerance covers the four decimals the operator is printed with.
        EXPECT_NEAR(s, std::min(600 / w, 600 / h), 1e-4);
        // The box's lower-left corner lands on the margins' corner.
        EXPECT_NEAR(std::stod(m[2]) + c.x0 * s, 20, 1e-3);
        // The offset has to cancel the box's scaled origin. For the trim box at (50, 40) with
        // scale 2 the operator holds -80 and -60, and -80 + 100 and -60 + 80 both give 20.
        EXPECT_NEAR(std::stod(m[3]) + c.y0 * s, 20, 1e-3);
    }
}

// The rows and columns of dark (blue) pixels: [first, last] of each.
struct Ink {
    // Pixel indexes, both ends included, with rows counted from the top. All four stay -1 when the
    // picture has no ink.
    int left = -1, top = -1, right = -1, bottom = -1;
};
Ink find_ink(const vtest::Image& img) {
    Ink ink;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // Pixels are stored row by row with their channels side by side, so the pixel index is
            // multiplied by the channel count.
            const auto* px =
                &img.pixels[static_cast<std::size_t>((y * img.width + x) * img.channels)];
            // The first channel is enough to tell the two colours apart: white has full red, the
            // blue fill has none. A blended edge pixel counts as ink only when its red is 128 or
            // less, which is one reason the test allows a pixel of difference.
            if (px[0] > 128) continue;  // white, or not blue enough
            if (ink.left < 0 || x < ink.left) ink.left = x;
            // Rows are visited from top to bottom, so the first row with ink is the top and the
            // latest one is the bottom. Columns start over in each row and need a real minimum and
            // maximum.
            if (ink.top < 0) ink.top = y;
            if (x > ink.right) ink.right = x;
            ink.bottom = y;
        }
    }
    return ink;
}

// Rendered at 18 dpi (a pixel is 4 pt), the page's ink covers the box the
// policy promises, to a pixel.
TEST(PagePolicy, RenderedInkLandsWhereThePolicySays) {
    int tools = 0;
    vtest::run_command("command -v pdftoppm", &tools);
    if (tools != 0) GTEST_SKIP() << "pdftoppm missing";
    // The fill covers the whole media box, but a form is clipped to its /BBox, so the ink on the
    // new page is the chosen box and nothing more.
    const vellix::PdfDoc doc = load(kBoxesPage);
    const vtest::TempDir dir;
    struct Case {
        const char* name;
        ScaleTarget target;
        ScaleOptions options;
        // For the centred case the scale is 400 / 380 = 1.0526 and the height 294.7 pt. That
        // leaves 52.6 pt above and below, so the ink runs from row 52.6 / 4 = 13 to row 347.4 / 4
        // = 86.
        Ink ink;  // in pixels of 4 pt, from the top-left
    };
    // The crop box is 380 x 280 pt.
    const Case cases[] = {
        {"centred on 400x400", {ScaleMode::Fit, 400, 400, 1}, {}, {0, 13, 99, 86}},
        {"top on 400x400",
         {ScaleMode::Fit, 400, 400, 1},
         with([](ScaleOptions& o) { o.align = PageAnchor::top; }),
         {0, 0, 99, 73}},
        {"no-scale bottom-right on 800x800",
         {ScaleMode::Fit, 800, 800, 1},
         with([](ScaleOptions& o) { o.no_scale = true, o.align = PageAnchor::bottom_right; }),
         {105, 130, 199, 199}},
        {"shrink-only with 40 pt margins on 800x400",
         {ScaleMode::Fit, 800, 400, 1},
         with([](ScaleOptions& o) {
             // The room is 720 x 320, so the 380 x 280 box already fits and keeps its size. It
             // starts 40 + 170 = 210 pt from the left, which is pixel 52.5, and 40 + 20 = 60 pt
             // from the top, which is pixel 15.
             o.shrink_only = true;
             for (double& m : o.margin) m = 40;
         }),
         {52, 15, 146, 84}},
        {"auto turns a square-ish target",
         {ScaleMode::Fit, 300, 400, 1},
         with([](ScaleOptions& o) { o.orientation = PaperOrientation::automatic; }),
         {0, 0, 99, 74}},
        {"art box fills the paper",
         {ScaleMode::Fit, 400, 400, 1},
         with([](ScaleOptions& o) { o.box = PageBoxKind::art; }),
         {0, 0, 99, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = dir.file("out.pdf", build(doc, c.target, c.options));
        int status = 0;
        // With -singlefile the picture is named page.ppm, without a page number. Each case
        // overwrites the files of the one before.
        vtest::run_command("timeout 60 pdftoppm -r 18 -singlefile " + pdf + " " + dir.join("page") +
                               " 2>/dev/null",
                           &status);
        // Has to stop the test here: after a failed run, page.ppm could still be the picture of
        // the previous case.
        ASSERT_EQ(status, 0);
        const auto img = vtest::read_pnm(dir.join("page.ppm"));
        ASSERT_TRUE(img.has_value());
        const Ink ink = find_ink(*img);
        EXPECT_NEAR(ink.left, c.ink.left, 1);
        EXPECT_NEAR(ink.top, c.ink.top, 1);
        EXPECT_NEAR(ink.right, c.ink.right, 1);
        EXPECT_NEAR(ink.bottom, c.ink.bottom, 1);
    }
}

}  // namespace
