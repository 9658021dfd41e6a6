// Rotations of every sign and crop boxes reaching past the media box, as a
// viewer shows them: the size report against pdfinfo's page size and turn,
// and the output, scaled by 100 percent, rendered like the input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/ppm.h"
#include "vellix.h"

namespace {

// Grey over the whole media box and marks of three colours near its corners
// and middle, so that a turn, a mirror or a shift shows in the rendering.
const std::string kMarks =
    "0.8 g 0 0 612 792 re f 0 g 20 120 100 50 re f 1 0 0 rg 400 600 80 150 re f "
    "0 0 1 rg 300 300 50 90 re f 0 1 0 rg 560 20 40 40 re f\n";

std::string page_pdf(const std::string& page_entries, const std::string& node_entries) {
    return vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + node_entries + " >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + page_entries + " >>"},
        {4, vtest::stream("", kMarks)},
    });
}

struct Shown {
    double width = -1, height = -1;  // after the turn
};

// pdfinfo's "Page size" (the clipped crop box, unturned) and "Page rot".
Shown pdfinfo_shown(const std::string& path) {
    const std::string text = vtest::run_command("timeout 30 pdfinfo '" + path + "' 2>/dev/null");
    Shown s;
    double w = 0, h = 0;
    int rot = 0;
    const auto size = text.find("Page size:");
    const auto turn = text.find("Page rot:");
    if (size == std::string::npos || turn == std::string::npos) return s;
    if (std::sscanf(text.c_str() + size, "Page size: %lf x %lf", &w, &h) != 2 ||
        std::sscanf(text.c_str() + turn, "Page rot: %d", &rot) != 1)
        return s;
    const bool turned = rot == 90 || rot == 270;
    s.width = turned ? h : w;
    s.height = turned ? w : h;
    return s;
}

Shown reported(const std::string& path) {
    Shown s;
    const char* r = vellix_page_size(path.c_str(), 1);
    if (r == nullptr ||
        std::sscanf(r, "{\"width_pt\":%lf,\"height_pt\":%lf", &s.width, &s.height) != 2)
        ADD_FAILURE() << "no report: " << vellix_last_error();
    return s;
}

std::vector<vtest::Image> render(const std::string& pdf, const vtest::TempDir& dir,
                                 const std::string& prefix) {
    int status = 0;
    const std::string base = dir.join(prefix);
    vtest::run_command(
        "timeout 60 pdftoppm -cropbox -r 36 -singlefile '" + pdf + "' '" + base + "' 2>/dev/null",
        &status);
    std::vector<vtest::Image> out;
    if (status != 0) return out;
    if (auto img = vtest::read_pnm(base + ".ppm")) out.push_back(std::move(*img));
    return out;
}

TEST(PageGeometry, RotationsAndCropBoxesAsViewersShowThem) {
    int tools = 0;
    vtest::run_command("command -v pdfinfo && command -v pdftoppm", &tools);
    if (tools != 0) GTEST_SKIP() << "pdfinfo or pdftoppm missing";
    // Where the crop box and the media box do not meet, viewers disagree
    // (pdfinfo reports a page 0 wide); such a page shows its media box, and
    // is checked against the same page without a crop box.
    struct Case {
        const char* name;
        std::string page, node;
        std::string same_as = {};  // page entries of a page that shows the same
    };
    const std::string media = "/MediaBox [0 0 612 792] ";
    const std::vector<Case> cases = {
        {"no turn", media, ""},
        {"90", media + "/Rotate 90", ""},
        {"180", media + "/Rotate 180", ""},
        {"270", media + "/Rotate 270", ""},
        {"450", media + "/Rotate 450", ""},
        {"-90", media + "/Rotate -90", ""},
        {"-180", media + "/Rotate -180", ""},
        {"-270", media + "/Rotate -270", ""},
        {"-450", media + "/Rotate -450", ""},
        {"-720", media + "/Rotate -720", "/Rotate 90"},
        {"-90 on the node", media, "/Rotate -90"},
        {"-90 on the page over 90 on the node", media + "/Rotate -90", "/Rotate 90"},
        {"crop past the left edge", media + "/CropBox [-50 100 512 842]", ""},
        {"crop past the right edge", media + "/CropBox [100 100 700 700]", ""},
        {"crop past the bottom edge", media + "/CropBox [50 -80 500 600]", ""},
        {"crop past the top edge", media + "/CropBox [50 200 500 900]", ""},
        {"crop past every edge", media + "/CropBox [-10 -10 700 900]", ""},
        {"crop entirely outside", media + "/CropBox [700 0 900 100]", "", media},
        {"crop touching the media box only at its edge", media + "/CropBox [612 0 700 792]", "",
         media},
        {"crop outside, turned -270", media + "/CropBox [0 -300 612 -1] /Rotate -270", "",
         media + "/Rotate 90"},
        {"inherited crop past an edge", media, "/CropBox [-50 100 512 842]"},
        {"inherited media under an own crop", "/CropBox [-50 100 512 842]",
         "/MediaBox [0 0 612 792]"},
        {"inherited both", "", "/MediaBox [0 0 612 792] /CropBox [300 -100 900 400]"},
        {"crop past an edge, turned -90", media + "/CropBox [-50 100 512 842] /Rotate -90", ""},
        {"crop past an edge, turned 180 by the node", media + "/CropBox [50 200 500 900]",
         "/Rotate -180"},
    };
    vtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file("in.pdf", page_pdf(c.page, c.node));
        const std::string shown =
            c.same_as.empty() ? in : dir.file("shown.pdf", page_pdf(c.same_as, c.node));
        const std::string out = dir.join("out.pdf");
        const Shown want = pdfinfo_shown(shown);
        ASSERT_GT(want.width, 0) << "pdfinfo cannot read the fixture";
        const Shown got = reported(in);
        EXPECT_NEAR(got.width, want.width, 0.01);
        EXPECT_NEAR(got.height, want.height, 0.01);

        // The new page is the page as shown, and shows the same picture.
        ASSERT_EQ(vellix_percent(in.c_str(), out.c_str(), 100), 1) << vellix_last_error();
        const Shown scaled = pdfinfo_shown(out);
        EXPECT_NEAR(scaled.width, want.width, 0.01);
        EXPECT_NEAR(scaled.height, want.height, 0.01);
        const auto a = render(shown, dir, "in");
        const auto b = render(out, dir, "out");
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        const vtest::ImageDiff d = vtest::compare_images(a[0], b[0], 64);
        EXPECT_TRUE(d.comparable) << b[0].width << "x" << b[0].height << " vs " << a[0].width << "x"
                                  << a[0].height;
        EXPECT_LT(d.frac_over, 0.01);
    }
}

// The case the rule is told by: a crop box reaching left of and above the
// media box shows as the part inside it.
TEST(PageGeometry, CropBoxClippedToTheMediaBox) {
    vtest::TempDir dir;
    const std::string in =
        dir.file("in.pdf", page_pdf("/MediaBox [0 0 612 792] /CropBox [-50 100 512 842]", ""));
    const Shown got = reported(in);
    EXPECT_EQ(got.width, 512);
    EXPECT_EQ(got.height, 692);
}

}  // namespace
