// Real files through the scaling calls, checked with real tools: every output
// passes qpdf --check cleanly, pdfinfo sees every page at the size asked for,
// and the page-size report agrees with pdfinfo on the inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "load/doc.h"
#include "load/page_rotation.h"
#include "support/fixture.h"
#include "vellix.h"
#include "write/placement.h"

namespace {

namespace fs = std::filesystem;

// One library call together with the page size it must produce. When fit is set, w and h apply and
// factor is unused; otherwise factor multiplies each page's own displayed size and w and h are
// unused.
struct Target {
    const char* name;
    std::function<int(const char*, const char*)> call;
    bool fit;       // every page gets the box below
    double w, h;    // fit: the page size
    double factor;  // percent: the scale of the displayed size
};

// The lambdas bring calls with different parameters to one (in, out) form, so check_file can run
// them in a single loop. 700.5 and 137.5 are exact as floats, so passing them as float adds no
// rounding error to the comparison.
const std::vector<Target>& targets() {
    static const std::vector<Target> t = {
        {"A4", [](auto in, auto out) { return vellix_to_size(in, out, 0); }, true, 595.28, 841.89,
         0},
        {"Letter", [](auto in, auto out) { return vellix_to_size(in, out, 1); }, true, 612, 792, 0},
        {"A3", [](auto in, auto out) { return vellix_to_size(in, out, 2); }, true, 841.89, 1190.55,
         0},
        {"A5", [](auto in, auto out) { return vellix_to_size(in, out, 3); }, true, 419.53, 595.28,
         0},
        {"Legal", [](auto in, auto out) { return vellix_to_size(in, out, 4); }, true, 612, 1008, 0},
        {"custom 500x700.5", [](auto in, auto out) { return vellix_custom(in, out, 500, 700.5f); },
         true, 500, 700.5, 0},
        {"50%", [](auto in, auto out) { return vellix_percent(in, out, 50); }, false, 0, 0, 0.5},
        {"137.5%", [](auto in, auto out) { return vellix_percent(in, out, 137.5f); }, false, 0, 0,
         1.375},
    };
    return t;
}

// Quotes a path for the shell. The path must not contain a single quote itself, as nothing is
// escaped.
std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// Reads a number with a decimal point whatever the global locale is. Reading stops at the first
// character that cannot belong to the number, so "792 pts" gives 792. Empty text leaves NaN, which
// same_printed() then rejects.
double to_double(const std::string& s) {
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    double v = NAN;
    in >> v;
    return v;
}

// Page sizes as pdfinfo prints them ("Page    3 size:  612 x 792 pts"), in page order.
struct Info {
    // Stays -1 when pdfinfo fails or prints no page count, so it can never equal a real number of
    // pages.
    int pages = -1;
    std::vector<std::pair<double, double>> sizes;
    std::vector<int> rotations;
};

// Asks for pages 1 to last_page, since pdfinfo otherwise reports the size of the first page only.
// The whole output, error text included, is left in raw for the caller's message; a non-zero exit
// status gives an Info with no sizes.
Info pdfinfo(const std::string& path, std::int64_t last_page, std::string& raw) {
    int status = 0;
    raw = vtest::run_command(
        "timeout 120 pdfinfo -f 1 -l " + std::to_string(last_page) + " " + quoted(path) + " 2>&1",
        &status);
    Info info;
    if (status != 0) return info;
    std::istringstream lines(raw);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Pages:", 0) == 0) info.pages = std::stoi(line.substr(6));
        // The space matters: "Pages:" has an "s" in that place and is not taken for a page line.
        if (line.rfind("Page ", 0) != 0) continue;
        const auto size = line.find(" size: ");
        const auto rot = line.find(" rot: ");
        if (size != std::string::npos) {
            const std::string rest = line.substr(size + 7);
            const auto x = rest.find(" x ");
            // Seven characters after " size: " begins, rest holds the numbers, for example " 612 x
            // 792 pts". The leading space and the trailing unit are both harmless to to_double().
            info.sizes.emplace_back(to_double(rest.substr(0, x)), to_double(rest.substr(x + 3)));
        } else if (rot != std::string::npos) {
            info.rotations.push_back(std::stoi(line.substr(rot + 6)));
        }
    }
    return info;
}

// pdfinfo prints six significant digits of a value our file carries with four decimals.
bool same_printed(double printed, double expected) {
    // The tolerance is half a unit of the sixth significant digit plus 0.0001 for the rounding in
    // the file. For 595.28 the magnitude is 2, which allows 0.0005 + 0.0001 = 0.0006; for 1190.55
    // it is 3, which allows 0.0051.
    const double mag = std::fabs(expected) > 1 ? std::floor(std::log10(std::fabs(expected))) : 0;
    return std::fabs(printed - expected) <= 0.5 * std::pow(10.0, mag - 5) + 1e-4;
}

// The size is the one seen after rotation, but the box keeps the file's unrotated coordinates so
// that it can be compared with the MediaBox.
struct Displayed {
    double w, h;
    std::vector<double> box;  // the page box as read, x0 y0 x1 y1
};

// The displayed size of every page, as the writer scales it.
std::vector<Displayed> displayed_sizes(const vellix::PdfDoc& doc) {
    std::vector<Displayed> out;
    for (const auto& p : doc.pages) {
        const auto r = vellix::effective_rotation(doc, doc.find(p.obj_num), p);
        // A quarter turn swaps the sides: a 612 x 792 page rotated by 90 is displayed as 792 x
        // 612. A half turn leaves them as they are.
        const bool turned = r == 90 || r == 270;
        out.push_back({turned ? p.height : p.width,
                       turned ? p.width : p.height,
                       {p.x0, p.y0, p.x0 + p.width, p.y0 + p.height}});
    }
    return out;
}

// One row of the corpus table, with pages counted from 1.
struct ExpectedSize {
    int page;
    double w, h;
    std::vector<double> media_box;  // x0 y0 x1 y1
};

// "x0 y0 x1 y1" of the table's box columns.
std::vector<double> box_numbers(const std::string& s) {
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    std::vector<double> v;
    // Stops at the first text that is not a number, so an empty cell gives an empty vector, which
    // inside() takes as nothing to compare.
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// Without four numbers on both sides there is nothing to judge by, and the answer is true, so the
// page is still compared and not counted as clipped.
bool inside(const std::vector<double>& box, const std::vector<double>& media) {
    if (box.size() != 4 || media.size() != 4) return true;
    const double tol = 0.01;  // the table prints two decimals
    return box[0] >= media[0] - tol && box[1] >= media[1] - tol && box[2] <= media[2] + tol &&
           box[3] <= media[3] + tol;
}

// Reads the table of sizes into a map from file name to its pages. Only rows marked "dev" with at
// least 11 cells are kept; the header line has to be consumed first.
std::map<std::string, std::vector<ExpectedSize>> expected_sizes() {
    std::map<std::string, std::vector<ExpectedSize>> out;
    std::istringstream in(vtest::read_file(vtest::corpus_dir() / "expected_sizes.tsv"));
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream row(line);
        while (std::getline(row, cell, '\t')) cells.push_back(cell);
        if (cells.size() < 11 || cells[0] != "dev") continue;
        out[cells[1]].push_back(
            {std::stoi(cells[2]), to_double(cells[6]), to_double(cells[7]), box_numbers(cells[9])});
    }
    return out;
}

// {"width_pt":W,"height_pt":H,...}
bool parse_report(const char* r, double& w, double& h) {
    // The numbers are cut out by position, so the report must start with the width and have the
    // page right after the height. In {"width_pt":612,"height_pt":792,"page" the width starts at
    // 12, the comma before the height is at 15 and the height starts 13 further on, at 28. The
    // text must not be null.
    const std::string s = r;
    const auto a = s.find("\"width_pt\":"), b = s.find(",\"height_pt\":"), c = s.find(",\"page\"");
    if (a != 1 || b == std::string::npos || c == std::string::npos) return false;
    w = to_double(s.substr(12, b - 12));
    h = to_double(s.substr(b + 13, c - b - 13));
    return true;
}

// True for empty text as well, so the caller tests for that first. It tells a page count in the
// manifest from an error text.
bool is_digit_text(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Everything checked for one corpus file; problems are returned as text.
struct FileResult {
    std::string file;
    bool loaded = false;
    int sizes_compared = 0, sizes_clipped = 0;
    std::vector<std::string> problems;
};

// Loads the file once to learn its page count and displayed sizes, runs each target on it and
// checks the output, then compares the page-size reports with the table. Problems are collected
// instead of asserted, so one bad target does not hide the others.
FileResult check_file(const vtest::CorpusRow& row, const std::vector<ExpectedSize>& expected) {
    FileResult res;
    res.file = row.file;
    const std::string in = row.path().string();
    auto problem = [&](const std::string& what) { res.problems.push_back(what); };

    vellix::PdfDoc doc;
    // A file that cannot be loaded is no problem here: loaded stays false and the test is skipped.
    if (!vellix::doc_load(in.c_str(), doc)) return res;
    res.loaded = true;
    const auto displayed = displayed_sizes(doc);
    const auto n = static_cast<std::int64_t>(doc.pages.size());
    // The manifest has pdfinfo's page count, or its error text.
    const std::string listed = row.get("pages");
    if (!listed.empty() && is_digit_text(listed) && listed != std::to_string(n))
        problem("the library finds " + std::to_string(n) + " pages, pdfinfo " + listed);
    // Releases the parsed file before the library calls load it again; displayed and n hold their
    // own copies.
    doc = vellix::PdfDoc();
    const std::string before = vtest::read_file(in);

    vtest::TempDir dir;
    // The targets share this one path, so each run writes over the output of the run before.
    const std::string out = dir.join("out.pdf");
    for (const Target& t : targets()) {
        const std::string tag = std::string(t.name) + ": ";
        if (t.call(in.c_str(), out.c_str()) != 1) {
            problem(tag + "call failed: " + vellix_last_error());
            continue;
        }
        if (vellix_last_error()[0] != '\0') problem(tag + "error text not empty after success");
        int status = 0;
        const std::string check =
            vtest::run_command("timeout 120 qpdf --check " + quoted(out) + " 2>&1", &status);
        // The exit status alone is not trusted: the output must also be free of warnings and
        // contain the sentence qpdf prints when it found no errors.
        if (status != 0 || check.find("WARNING") != std::string::npos ||
            check.find("No syntax or stream encoding errors found") == std::string::npos)
            problem(tag + "qpdf --check status " + std::to_string(status) + ": " +
                    check.substr(0, 400));
        std::string raw;
        const Info info = pdfinfo(out, n, raw);
        // Also guards the loop below, which indexes info.sizes by page.
        if (info.pages != n || static_cast<std::int64_t>(info.sizes.size()) != n) {
            problem(tag + "pdfinfo pages " + std::to_string(info.pages) + ", expected " +
                    std::to_string(n) + ": " + raw.substr(0, 300));
            continue;
        }
        int bad = 0;
        // Stops after three bad pages per target, so a long document that is wrong throughout does
        // not flood the log.
        for (std::int64_t i = 0; i < n && bad < 3; ++i) {
            const auto [pw, ph] = info.sizes[static_cast<std::size_t>(i)];
            const Displayed d = displayed[static_cast<std::size_t>(i)];
            // Fitting ignores the source size. Scaling starts from the displayed size: a 612 x 792
            // page rotated by 90 is shown as 792 x 612, so 50% must give 396 x 306.
            const double ew = t.fit ? t.w : d.w * t.factor;
            const double eh = t.fit ? t.h : d.h * t.factor;
            // A page without a rotation line gets -1 and is reported, because the output must
            // state rotation 0: the turn has to be in the page's own size and content, not in an
            // entry left for the viewer.
            const int rot = info.rotations.size() > static_cast<std::size_t>(i)
                                ? info.rotations[static_cast<std::size_t>(i)]
                                : -1;
            if (!same_printed(pw, ew) || !same_printed(ph, eh) || rot != 0) {
                ++bad;
                std::ostringstream m;
                m << tag << "page " << i + 1 << " is " << pw << " x " << ph << " rot " << rot
                  << ", expected " << ew << " x " << eh;
                problem(m.str());
            }
        }
    }

    for (const ExpectedSize& e : expected) {
        // Has to come before displayed is indexed with e.page - 1.
        if (e.page > n) {
            problem("pdfinfo sees page " + std::to_string(e.page) + ", the library " +
                    std::to_string(n) + " pages");
            continue;
        }
        // pdfinfo clips the CropBox to the MediaBox; the page box read here
        // is the CropBox alone, so a box reaching past the MediaBox differs.
        if (!inside(displayed[static_cast<std::size_t>(e.page - 1)].box, e.media_box)) {
            ++res.sizes_clipped;
            continue;
        }
        ++res.sizes_compared;
        const char* r = vellix_page_size(in.c_str(), e.page);
        double w = 0, h = 0;
        if (!r || !parse_report(r, w, h)) {
            problem("page size of page " + std::to_string(e.page) + ": " +
                    (r ? r : vellix_last_error()));
            continue;
        }
        // The table has two decimals, hence the fixed tolerance in place of same_printed().
        if (std::fabs(w - e.w) > 0.01 || std::fabs(h - e.h) > 0.01) {
            std::ostringstream m;
            m << "page size of page " << e.page << ": " << r << ", pdfinfo " << e.w << " x " << e.h;
            problem(m.str());
        }
    }
    // Compares the whole file byte by byte after the last call, as none of the calls may write to
    // its input.
    if (vtest::read_file(in) != before) problem("the input file changed");
    return res;
}

// One test per corpus file, so that the files are checked in parallel. The
// parameter is the row's index (see corpus_loop_test.cpp).
class CorpusOutput : public testing::TestWithParam<std::size_t> {};
// With no corpus the range of parameters is empty, and GoogleTest would otherwise report the suite
// without instances as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusOutput);

TEST_P(CorpusOutput, ScaledFilesPassRealTools) {
    static const std::vector<vtest::CorpusRow> rows = vtest::dev_rows();
    const vtest::CorpusRow& row = rows.at(GetParam());
    int status = 0;
    vtest::run_command("qpdf --version && pdfinfo -v 2>&1", &status);
    if (status != 0) GTEST_SKIP() << "qpdf or pdfinfo is not installed";
    static const auto expected = expected_sizes();
    // A file missing from the size table still goes through the scaling checks, only without page
    // sizes to compare.
    const auto e = expected.find(row.file);
    const FileResult r =
        check_file(row, e == expected.end() ? std::vector<ExpectedSize>{} : e->second);
    // Comes before the skip so that nothing is lost; a file that did not load has no problems to
    // list.
    for (const std::string& p : r.problems) ADD_FAILURE() << p;
    if (!r.loaded) GTEST_SKIP() << "not loaded: nothing to check";
    std::printf(
        "page sizes compared with pdfinfo: %d (%d pages with a CropBox past the MediaBox "
        "left out)\n",
        r.sizes_compared, r.sizes_clipped);
}

// Most of the corpus is readable: a loader that refused it all would skip
// every file above and pass vacuously.
TEST(CorpusOutputSetup, MostFilesLoad) {
    VTEST_REQUIRE_CORPUS();
    const auto rows = vtest::dev_rows();
    int loaded = 0;
    for (const vtest::CorpusRow& row : rows) {
        vellix::PdfDoc doc;
        // Counts true as 1. The comparison below is strict, so with 10 rows at least 6 must load.
        loaded += vellix::doc_load(row.path().c_str(), doc);
    }
    EXPECT_GT(loaded, static_cast<int>(rows.size()) / 2);
}

// Runs while tests are being registered, before any test body. The index range and the names both
// come from dev_rows(), which must therefore return the same rows in the same order each time.
INSTANTIATE_TEST_SUITE_P(Dev, CorpusOutput,
                         testing::Range<std::size_t>(0, vtest::dev_rows().size()),
                         [](const testing::TestParamInfo<std::size_t>& i) {
                             // GoogleTest requires names that are unique within the suite and made
                             // of letters, digits and underscores, so the file name cannot be used
                             // as it is.
                             return vtest::test_name_of(vtest::dev_rows().at(i.param).file);
                         });

}  // namespace
