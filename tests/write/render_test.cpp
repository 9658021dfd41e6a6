// Whole-pipeline checks on the real corpus: each file scaled by 100 percent
// must render like its input (drawn by pdftoppm, or by mutool when poppler
// cannot draw it), annotations included (drawn into the page, and
// kept live for the viewer to draw), list the same fonts per page, and pass
// qpdf; fitted to A4 and to Letter, its first pages must
// render like the input drawn at the fitted scale and offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "load/doc.h"
#include "load/page_rotation.h"
#include "support/fixture.h"
#include "support/ppm.h"
#include "support/ppm_place.h"
#include "write/placement.h"
#include "write/scale_doc.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxPages = 10;
constexpr int kFitPages = 3;
constexpr double kDpi = 50;
constexpr int kPixelThreshold = 64;  // a sample this far off is a visible difference
constexpr double kMaxFracOver = 0.01;
constexpr double kMaxMeanAbs = 3.0;

// Inputs poppler never finishes: drawn by mutool from the start, their fonts
// not listed.
const std::map<std::string, std::string> kPopplerHangs = {
    {"qpdf__shared-unnamed-field.pdf", "pdftoppm and pdffonts never finish on the input"},
};
// Inputs poppler opens but does not draw (a 1x1 blank per page) or list the
// fonts of: drawn by mutool, their fonts not compared.
const std::map<std::string, std::string> kPopplerBlank = {
    {"qpdf__direct-pages.pdf", "its pages are written inside /Kids, which poppler does not draw"},
};

bool poppler_cannot_draw(const std::string& file) {
    return kPopplerHangs.count(file) > 0 || kPopplerBlank.count(file) > 0;
}

// Input and output are drawn by the same renderer: pdftoppm, or mutool for
// the files poppler cannot draw.
enum class Renderer { Poppler, Mupdf };

// Files whose output is known to differ, with the reason; their problems are
// printed, not failed, and a file that comes out clean is reported so that
// the entry is dropped.
const std::map<std::string, std::string> kKnownDifferences = {
    {"pdf20ex__PDF_2.0_UTF-8_string_and_annotation.pdf",
     "pdftoppm draws the input's highlight from its /QuadPoints (written in an order that makes "
     "an hourglass) instead of its appearance stream; the output draws the appearance, as "
     "mutool does for the input"},
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Pages first..last rendered at dpi, in page order; empty when the renderer
// failed. Both renderers draw the input's annotations as a viewer would, so
// the output's drawn appearances are compared with them.
std::vector<vtest::Image> render(const std::string& pdf, int first, int last, double dpi,
                                 const fs::path& dir, const std::string& prefix,
                                 Renderer renderer = Renderer::Poppler) {
    int status = 0;
    const std::string r = std::to_string(dpi);
    if (renderer == Renderer::Poppler) {
        vtest::run_command("timeout 60 pdftoppm -cropbox -r " + r + " -f " + std::to_string(first) +
                               " -l " + std::to_string(last) + " " + quote(pdf) + " " +
                               quote((dir / prefix).string()) + " 2>/dev/null",
                           &status);
    } else {
        vtest::run_command("timeout 60 mutool draw -q -r " + r + " -o " +
                               quote((dir / (prefix + "-%03d.ppm")).string()) + " " + quote(pdf) +
                               " " + std::to_string(first) + "-" + std::to_string(last) +
                               " >/dev/null 2>&1",
                           &status);
    }
    std::vector<vtest::Image> images;
    if (status != 0) return images;
    for (const auto& f : vtest::rendered_files(dir, prefix)) {
        auto img = vtest::read_pnm(f);
        if (!img) return {};
        images.push_back(std::move(*img));
    }
    return images;
}

// pdffonts' name, type and embedded columns for one page, sorted.
std::multiset<std::string> fonts_of_page(const std::string& pdf, int page) {
    const std::string p = std::to_string(page);
    const std::string text = vtest::run_command("timeout 60 pdffonts -f " + p + " -l " + p + " " +
                                                quote(pdf) + " 2>/dev/null");
    std::istringstream in(text);
    std::string line;
    std::vector<std::pair<std::size_t, std::size_t>> cols;  // from the dashed ruler line
    std::multiset<std::string> fonts;
    while (std::getline(in, line)) {
        if (cols.empty()) {
            if (line.rfind("---", 0) != 0) continue;
            std::size_t i = 0;
            while (i < line.size()) {
                const std::size_t start = i;
                while (i < line.size() && line[i] == '-') ++i;
                cols.emplace_back(start, i - start);
                while (i < line.size() && line[i] == ' ') ++i;
            }
            continue;
        }
        auto col = [&](std::size_t k) {
            if (k >= cols.size() || cols[k].first >= line.size()) return std::string();
            std::string s = line.substr(cols[k].first, cols[k].second);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        };
        fonts.insert(col(0) + " | " + col(1) + " | " + col(3));
    }
    return fonts;
}

std::string join(const std::multiset<std::string>& s) {
    std::string out;
    for (const auto& x : s) out += "[" + x + "] ";
    return out;
}

struct FileCheck {
    std::string file;
    bool loaded = false;
    bool rendered = false;  // the input renders, so pixels were compared
    Renderer renderer = Renderer::Poppler;
    std::vector<std::string> problems;
};

// The input's pages first..last drawn by pdftoppm, or by mutool when poppler
// cannot draw them; renderer is set to the one that did.
std::vector<vtest::Image> render_input(const std::string& file, const std::string& in, int last,
                                       const fs::path& dir, Renderer& renderer) {
    std::vector<vtest::Image> images;
    renderer = poppler_cannot_draw(file) ? Renderer::Mupdf : Renderer::Poppler;
    if (renderer == Renderer::Poppler) images = render(in, 1, last, kDpi, dir, "in");
    if (images.empty()) {
        renderer = Renderer::Mupdf;
        images = render(in, 1, last, kDpi, dir, "in-mupdf", Renderer::Mupdf);
    }
    return images;
}

// Fits the document to width x height and compares each of its first pages
// with the input rendered at the fitted scale, pasted at the fitted offset
// on a blank page. At another resolution edges are resampled and may land a
// pixel apart, and images are smoothed differently: a pixel matches when one
// of its neighbours does, and the mean difference is not judged.
void check_fit(const vellix::PdfDoc& doc, const std::string& in, const std::string& label,
               double width, double height, const fs::path& dir, std::vector<std::string>& problems,
               Renderer renderer, const vellix::ScaleOptions& options = {}) {
    const vellix::ScaleTarget target{vellix::ScaleMode::Fit, width, height, 1.0};
    const std::string out = (dir / ("fit-" + label + ".pdf")).string();
    if (!vellix::scale_doc(doc, out.c_str(), target, options)) {
        problems.push_back(label + ": scaling failed: " + vellix::error_text());
        return;
    }
    const int pages = std::min(kFitPages, static_cast<int>(doc.pages.size()));
    const auto got = render(out, 1, pages, kDpi, dir, label + "-out", renderer);
    if (static_cast<int>(got.size()) != pages) {
        problems.push_back(label + ": rendered " + std::to_string(got.size()) + " pages");
        return;
    }
    for (int i = 0; i < pages; ++i) {
        const vellix::PageInfo& info = doc.pages[static_cast<std::size_t>(i)];
        const std::int64_t rotation = vellix::effective_rotation(doc, doc.find(info.obj_num), info);
        const auto placed = vellix::place_page(info, rotation, target);
        if (!placed) continue;  // scale_doc would have failed
        const bool turned = rotation == 90 || rotation == 270;
        const double ew = (turned ? info.height : info.width) * placed->scale;
        const double eh = (turned ? info.width : info.height) * placed->scale;
        const auto want = render(in, i + 1, i + 1, kDpi * placed->scale, dir,
                                 label + "-in" + std::to_string(i), renderer);
        if (want.size() != 1) continue;  // too small or large to render at that scale
        vtest::Image canvas =
            vtest::blank_image(got[static_cast<std::size_t>(i)].width,
                               got[static_cast<std::size_t>(i)].height, want[0].channels);
        const double px = kDpi / 72;
        vtest::paste_image(canvas, want[0], static_cast<int>(std::lround((width - ew) / 2 * px)),
                           static_cast<int>(std::lround((height - eh) / 2 * px)));
        const vtest::ImageDiff d = vtest::compare_images_near(
            canvas, got[static_cast<std::size_t>(i)], kPixelThreshold, 1);
        if (!d.comparable || d.frac_over > kMaxFracOver) {
            std::ostringstream msg;
            msg << label << " page " << i + 1 << ": " << d.frac_over * 100 << "% pixels off";
            problems.push_back(msg.str());
        }
    }
}

// The command's way: annotations kept live, drawn by the viewer on both sides.
vellix::ScaleOptions kept_options() {
    vellix::ScaleOptions o;
    o.keep_document = true;
    o.annotations = vellix::AnnotationMode::Live;
    return o;
}

void compare_pages(const std::vector<vtest::Image>& want, const std::vector<vtest::Image>& got,
                   const std::string& label, std::vector<std::string>& problems) {
    if (got.size() != want.size()) {
        problems.push_back(label + "rendered " + std::to_string(got.size()) + " pages, input " +
                           std::to_string(want.size()));
    }
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        const vtest::ImageDiff d = vtest::compare_images(want[i], got[i], kPixelThreshold);
        std::ostringstream msg;
        if (!d.comparable) {
            msg << label << "page " << i + 1 << ": size " << got[i].width << "x" << got[i].height
                << ", input " << want[i].width << "x" << want[i].height;
        } else if (d.frac_over > kMaxFracOver || d.mean_abs > kMaxMeanAbs) {
            msg << label << "page " << i + 1 << ": " << d.frac_over * 100 << "% pixels off, mean "
                << d.mean_abs;
        }
        if (!msg.str().empty()) problems.push_back(msg.str());
    }
}

void check_qpdf(const std::string& out, const std::string& label,
                std::vector<std::string>& problems) {
    int status = 0;
    const std::string check =
        vtest::run_command("timeout 120 qpdf --check " + quote(out) + " 2>&1", &status);
    if (status != 0 || check.find("WARNING") != std::string::npos)
        problems.push_back(label + "qpdf --check: " + check.substr(0, 400));
}

// The row's file loaded into doc (with its page tree repaired when the calls
// refuse it), its path in in; r.loaded says whether it loaded.
bool load_row(const vtest::CorpusRow& row, FileCheck& r, vellix::PdfDoc& doc, std::string& in) {
    r.file = row.file;
    in = row.path().string();
    r.loaded = vellix::doc_load(in.c_str(), doc);
    if (!r.loaded) {
        // A page tree the calls refuse is read as the command reads it.
        vellix::LoadOptions repairing;
        repairing.repair_page_tree = true;
        r.loaded = vellix::doc_load(in.c_str(), doc, repairing);
    }
    return r.loaded;
}

FileCheck check_file(const vtest::CorpusRow& row) {
    FileCheck r;
    vellix::PdfDoc doc;
    std::string in;
    if (!load_row(row, r, doc, in)) return r;
    vtest::TempDir tmp;
    const std::string out = tmp.join("out.pdf");
    vellix::ScaleTarget target;
    target.mode = vellix::ScaleMode::Percent;
    target.factor = 1.0;
    if (!vellix::scale_doc(doc, out.c_str(), target)) {
        r.problems.push_back(std::string("scaling failed: ") + vellix::error_text());
        return r;
    }
    const int pages = std::min(kMaxPages, static_cast<int>(doc.pages.size()));
    check_qpdf(out, "", r.problems);
    const std::string kept = tmp.join("kept.pdf");
    if (!vellix::scale_doc(doc, kept.c_str(), target, kept_options())) {
        r.problems.push_back(std::string("kept: scaling failed: ") + vellix::error_text());
        return r;
    }
    check_qpdf(kept, "kept: ", r.problems);

    const auto want = render_input(row.file, in, pages, tmp.path(), r.renderer);
    if (!want.empty()) {
        r.rendered = true;
        compare_pages(want, render(out, 1, pages, kDpi, tmp.path(), "out", r.renderer), "",
                      r.problems);
        compare_pages(want, render(kept, 1, pages, kDpi, tmp.path(), "kept", r.renderer),
                      "kept: ", r.problems);
    }
    if (poppler_cannot_draw(row.file)) return r;
    for (int p = 1; p <= pages; ++p) {
        const auto a = fonts_of_page(in, p), b = fonts_of_page(out, p);
        if (a != b)
            r.problems.push_back("page " + std::to_string(p) + " fonts: " + join(b) +
                                 " input: " + join(a));
    }
    return r;
}

// The fits to a paper size, each a test of its own beside the comparison at
// 100 percent: on a large file each part takes seconds.
struct FitPart {
    const char* name;   // in the test's name
    const char* label;  // in its messages
    double width, height;
    bool kept;  // the document kept, annotations live
};
constexpr FitPart kFits[] = {{"A4", "A4", 595.28, 841.89, false},
                             {"Letter", "Letter", 612, 792, false},
                             {"KeptA4", "kept: A4", 595.28, 841.89, true}};
constexpr std::size_t kParts = 1 + std::size(kFits);

FileCheck check_fit_file(const vtest::CorpusRow& row, const FitPart& fit) {
    FileCheck r;
    vellix::PdfDoc doc;
    std::string in;
    if (!load_row(row, r, doc, in)) return r;
    vtest::TempDir tmp;
    // Only an input that renders is compared, as at 100 percent.
    if (render_input(row.file, in, 1, tmp.path(), r.renderer).empty()) return r;
    r.rendered = true;
    check_fit(doc, in, fit.label, fit.width, fit.height, tmp.path(), r.problems, r.renderer,
              fit.kept ? kept_options() : vellix::ScaleOptions{});
    return r;
}

// One test per corpus file and part, so that they run in parallel. The
// parameter is row index * kParts + part (a number, see corpus_loop_test.cpp).
class RenderCorpus : public testing::TestWithParam<std::size_t> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RenderCorpus);

TEST_P(RenderCorpus, ScaledLooksLikeTheInput) {
    static const std::vector<vtest::CorpusRow> rows = vtest::dev_rows();
    const vtest::CorpusRow& row = rows.at(GetParam() / kParts);
    const std::size_t part = GetParam() % kParts;
    if (row.get("encrypted") == "yes") GTEST_SKIP() << "encrypted: not loaded";
    int tools = 0;
    vtest::run_command("command -v pdftoppm && command -v pdffonts && command -v qpdf", &tools);
    if (tools != 0) GTEST_SKIP() << "pdftoppm, pdffonts or qpdf missing";
    const FileCheck r = part == 0 ? check_file(row) : check_fit_file(row, kFits[part - 1]);
    const auto known = kKnownDifferences.find(r.file);
    // The known differences are of the drawn annotations; kept ones are
    // drawn by the viewer on both sides and must match.
    std::vector<std::string> excused;
    for (const auto& p : r.problems) {
        if (known == kKnownDifferences.end() || p.rfind("kept: ", 0) == 0) {
            ADD_FAILURE() << p;
        } else {
            excused.push_back(p);
        }
    }
    if (known != kKnownDifferences.end()) {
        if (excused.empty()) {
            std::cout << "matches now; drop it from the known differences\n";
        } else {
            std::cout << "known difference (" << known->second << "): " << excused.size()
                      << " problems\n";
        }
    }
    if (r.rendered && r.renderer == Renderer::Mupdf) std::cout << "drawn by mutool\n";
    if (!r.loaded) GTEST_SKIP() << "not loaded: nothing to compare";
    if (!r.rendered)
        GTEST_SKIP() << "neither pdftoppm nor mutool draws the input: output checked by qpdf "
                        "and fonts only";
}

INSTANTIATE_TEST_SUITE_P(
    Dev, RenderCorpus, testing::Range<std::size_t>(0, vtest::dev_rows().size() * kParts),
    [](const testing::TestParamInfo<std::size_t>& i) {
        const std::size_t part = i.param % kParts;
        return vtest::test_name_of(vtest::dev_rows().at(i.param / kParts).file) +
               (part == 0 ? "_same" : std::string("_fit") + kFits[part - 1].name);
    });

}  // namespace
