// Layers (optional content) as viewers show them: content, a form and an
// annotation in a layer that is off by default stay hidden in the output,
// the output's catalog lists the same groups in the same states, and the
// pages' marks name the same copies of the groups.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/ppm.h"
#include "vellix.h"

namespace {

// A 200 x 200 page: blue always, black in the layer that is on, red and a
// green form in the layer that is off; a yellow annotation in the layer that
// is on and a magenta one in the layer that is off. Content kept encoded
// (hex) has the annotations drawn by the new page rather than the form.
std::string layered_pdf(bool hex) {
    const std::string content =
        "0 0 1 rg 10 10 50 50 re f\n"
        "/OC /L0 BDC 0 g 100 10 50 50 re f EMC\n"
        "/OC /L1 BDC 1 0 0 rg 100 100 50 50 re f EMC\n"
        "/Fm0 Do\n";
    std::string encoded;
    for (const char c : content) {
        constexpr char kHex[] = "0123456789ABCDEF";
        encoded += kHex[static_cast<unsigned char>(c) >> 4];
        encoded += kHex[static_cast<unsigned char>(c) & 15];
    }
    const std::string groups = "/OCGs [5 0 R 6 0 R]";
    return vtest::make_pdf({
        {1,
         "<< /Type /Catalog /Pages 2 0 R /OCProperties << " + groups +
             " /D << /Name (Default) /BaseState /ON /ON [5 0 R] /OFF [6 0 R] /Order [5 0 R 6 0 R] "
             "/RBGroups [[5 0 R 6 0 R]] /Locked [5 0 R] "
             "/AS [<< /Event /View /OCGs [5 0 R 6 0 R] /Category [/View] >>] >> >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
         "/Resources << /Properties << /L0 5 0 R /L1 6 0 R >> /XObject << /Fm0 7 0 R >> >> "
         "/Annots [8 0 R 10 0 R] >>"},
        {4, hex ? vtest::stream("/Filter /ASCIIHexDecode", encoded + ">")
                : vtest::stream("", content)},
        {5, "<< /Type /OCG /Name (Shown) >>"},
        {6, "<< /Type /OCG /Name (Hidden) /Usage << /View << /ViewState /OFF >> >> >>"},
        {7, vtest::stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /OC 6 0 R",
                          "0 1 0 rg 10 100 50 50 re f")},
        {8,
         "<< /Type /Annot /Subtype /Square /Rect [150 150 190 190] /F 4 /OC 6 0 R "
         "/AP << /N 9 0 R >> >>"},
        {9, vtest::stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]",
                          "1 0 1 rg 0 0 40 40 re f")},
        {10,
         "<< /Type /Annot /Subtype /Square /Rect [150 60 190 100] /F 4 /OC 5 0 R "
         "/AP << /N 11 0 R >> >>"},
        {11, vtest::stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]",
                           "1 1 0 rg 0 0 40 40 re f")},
    });
}

struct Rgb {
    int r, g, b;
};

// The pixel at (x, y) in page points (origin at the bottom left) of a
// rendering at 72 dpi.
Rgb pixel(const vtest::Image& img, int x, int y) {
    const auto at = static_cast<std::size_t>(((img.height - 1 - y) * img.width + x) * 3);
    return {img.pixels[at], img.pixels[at + 1], img.pixels[at + 2]};
}

// Each mark's colour, or white where a hidden one would be.
void expect_layers_shown(const vtest::Image& img, const std::string& who) {
    SCOPED_TRACE(who);
    ASSERT_EQ(img.channels, 3);
    ASSERT_GE(img.width, 199);
    ASSERT_GE(img.height, 199);
    const struct {
        const char* what;
        int x, y;
        Rgb want;
    } marks[] = {
        {"blue, no layer", 35, 35, {0, 0, 255}},
        {"black, layer on", 125, 35, {0, 0, 0}},
        {"red, layer off", 125, 125, {255, 255, 255}},
        {"green form, layer off", 35, 125, {255, 255, 255}},
        {"magenta annotation, layer off", 170, 170, {255, 255, 255}},
        {"yellow annotation, layer on", 170, 80, {255, 255, 0}},
    };
    for (const auto& m : marks) {
        const Rgb got = pixel(img, m.x, m.y);
        EXPECT_TRUE(std::abs(got.r - m.want.r) < 40 && std::abs(got.g - m.want.g) < 40 &&
                    std::abs(got.b - m.want.b) < 40)
            << m.what << ": " << got.r << "," << got.g << "," << got.b;
    }
}

std::optional<vtest::Image> render(const std::string& tool, const std::string& pdf,
                                   const vtest::TempDir& dir, const std::string& name) {
    const std::string out = dir.join(name + ".ppm");
    const std::string cmd =
        tool == "pdftoppm"
            ? "timeout 60 pdftoppm -r 72 -singlefile '" + pdf + "' '" + dir.join(name) + "'"
            : "timeout 60 mutool draw -q -r 72 -o '" + out + "' '" + pdf + "' 1";
    int status = 0;
    vtest::run_command(cmd + " >/dev/null 2>&1", &status);
    if (status != 0) return std::nullopt;
    return vtest::read_pnm(out);
}

// mutool's text of an object or a path such as trailer/Root/OCProperties.
std::string show(const std::string& pdf, const std::string& what) {
    return vtest::run_command("timeout 30 mutool show '" + pdf + "' " + what + " 2>/dev/null");
}

std::vector<std::string> refs_in(const std::string& text) {
    std::vector<std::string> out;
    const std::regex ref("([0-9]+) 0 R");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), ref);
         it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// The /Name of each group an array of references names, in order.
std::vector<std::string> group_names(const std::string& pdf, const std::string& path) {
    std::vector<std::string> names;
    for (const std::string& num : refs_in(show(pdf, path))) {
        std::smatch m;
        const std::string group = show(pdf, num);
        names.push_back(std::regex_search(group, m, std::regex("/Name \\(([^)]*)\\)")) ? m[1].str()
                                                                                       : "?" + num);
    }
    return names;
}

TEST(OptionalContent, HiddenLayersStayHidden) {
    int tools = 0;
    vtest::run_command("command -v pdftoppm && command -v mutool && command -v qpdf", &tools);
    if (tools != 0) GTEST_SKIP() << "pdftoppm, mutool or qpdf missing";
    vtest::TempDir dir;
    const std::string in = dir.file("in.pdf", layered_pdf(false));
    const std::string out = dir.join("out.pdf");
    ASSERT_EQ(vellix_percent(in.c_str(), out.c_str(), 100), 1) << vellix_last_error();
    const std::string hex_in = dir.file("hex-in.pdf", layered_pdf(true));
    const std::string hex_out = dir.join("hex-out.pdf");
    ASSERT_EQ(vellix_percent(hex_in.c_str(), hex_out.c_str(), 100), 1) << vellix_last_error();

    int status = 0;
    const std::string check =
        vtest::run_command("timeout 60 qpdf --check '" + out + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    vtest::run_command("timeout 60 qpdf --check '" + hex_out + "' >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0) << "qpdf --check of the hex output";
    // There the new page marks the annotations, and names their layers.
    EXPECT_NE(show(hex_out, "3").find("/Properties"), std::string::npos) << show(hex_out, "3");

    for (const std::string tool : {"pdftoppm", "mutool"}) {
        // The renderers agree on the input first: it is the oracle.
        const auto want = render(tool, in, dir, tool + "-in");
        const auto got = render(tool, out, dir, tool + "-out");
        const auto hex_want = render(tool, hex_in, dir, tool + "-hex-in");
        const auto hex_got = render(tool, hex_out, dir, tool + "-hex-out");
        ASSERT_TRUE(want && got && hex_want && hex_got) << tool;
        expect_layers_shown(*want, tool + " input");
        expect_layers_shown(*got, tool + " output");
        expect_layers_shown(*hex_want, tool + " hex input");
        expect_layers_shown(*hex_got, tool + " hex output, annotations on the page");
    }

    // The same groups in the same states, the configuration's other entries kept.
    for (const char* path : {"OCGs", "D/ON", "D/OFF", "D/Order", "D/Locked", "D/RBGroups"}) {
        SCOPED_TRACE(path);
        const std::string p = std::string("trailer/Root/OCProperties/") + path;
        EXPECT_EQ(group_names(out, p), group_names(in, p));
        EXPECT_FALSE(group_names(out, p).empty());
    }
    const std::string config = show(out, "trailer/Root/OCProperties/D");
    EXPECT_NE(config.find("/BaseState /ON"), std::string::npos) << config;
    EXPECT_NE(config.find("/Event /View"), std::string::npos) << config;

    // One copy per group: the page's marks, the form's /OC, the annotations'
    // marks and the catalog name the same objects.
    const auto groups = refs_in(show(out, "trailer/Root/OCProperties/OCGs"));
    ASSERT_EQ(groups.size(), 2u);
    const std::string form = show(out, "4");  // the form holding page 1
    std::map<std::string, std::string> named;
    const std::regex entry("/(L0|L1|Oc0|Oc1|Fm0) ([0-9]+) 0 R");
    for (auto it = std::sregex_iterator(form.begin(), form.end(), entry);
         it != std::sregex_iterator(); ++it)
        named[(*it)[1]] = (*it)[2];
    EXPECT_EQ(named["L0"], groups[0]) << form;
    EXPECT_EQ(named["L1"], groups[1]) << form;
    // The annotations' layers, in the order they are drawn.
    EXPECT_EQ(named["Oc0"], groups[1]) << form;
    EXPECT_EQ(named["Oc1"], groups[0]) << form;
    std::smatch m;
    const std::string sub = show(out, named["Fm0"]);
    ASSERT_TRUE(std::regex_search(sub, m, std::regex("/OC ([0-9]+) 0 R"))) << sub;
    EXPECT_EQ(m[1].str(), groups[1]);
}

TEST(OptionalContent, CatalogWithoutLayersKeepsItsText) {
    vtest::TempDir dir;
    const std::string in = dir.file(
        "in.pdf", vtest::one_page_pdf("/MediaBox [0 0 100 100] /Resources << /Properties << /P0 "
                                      "4 0 R >> >>",
                                      {{4, "<< /Type /OCG /Name (Orphan) >>"}}));
    const std::string out = dir.join("out.pdf");
    ASSERT_EQ(vellix_percent(in.c_str(), out.c_str(), 100), 1) << vellix_last_error();
    EXPECT_NE(vtest::read_file(out).find("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"),
              std::string::npos);
}

}  // namespace
