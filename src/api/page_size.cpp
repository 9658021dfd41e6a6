// The page-size report: one page's displayed size and the paper it matches.
#include <cstring>
#include <string>

#include "api/calls.h"
#include "base/error.h"
#include "base/format_number.h"
#include "load/doc.h"
#include "load/page_rotation.h"

namespace vellix {
namespace {

constexpr std::size_t kReportSize = 512;
// Per thread, like the error text, so that threads do not read each other's reports.
thread_local char g_psize_out[kReportSize];

struct PaperSize {
    const char* name;
    double width_pt, height_pt;  // portrait
};

// Fixed order: on equal distances the earlier row wins.
constexpr PaperSize kPapiers[] = {
    {"A0", 2383.94, 3369.39}, {"A1", 1683.78, 2383.94}, {"A2", 1190.55, 1683.78},
    {"A3", 841.89, 1190.55},  {"A4", 595.28, 841.89},   {"A5", 419.53, 595.28},
    {"A6", 297.64, 419.53},   {"4A", 3369.39, 4767.17}, {"B5", 498.9, 708.66},
    {"Letter", 612, 792},     {"Legal", 612, 1008},     {"Tabloid", 792, 1224},
    {"Executive", 540, 720},
};

// Within this many points on both sides a page is of a named size.
constexpr double kMatchTolerance = 2.0;

double abs_diff(double a, double b) {
    return a > b ? a - b : b - a;
}

double max_of(double a, double b) {
    return a > b ? a : b;
}

// The closest paper strictly within the tolerance, portrait tested before
// landscape; "Custom" when none is. A NaN distance never wins.
const char* match_paper(double w, double h) {
    const char* best = "Custom";
    double best_dist = 1e18;
    for (const PaperSize& p : kPapiers) {
        const double portrait = max_of(abs_diff(w, p.width_pt), abs_diff(h, p.height_pt));
        const double landscape = max_of(abs_diff(w, p.height_pt), abs_diff(h, p.width_pt));
        for (double d : {portrait, landscape}) {
            if (d < kMatchTolerance && d < best_dist) {
                best = p.name;
                best_dist = d;
            }
        }
    }
    return best;
}

}  // namespace

const char* page_size_report(const char* in_path, int page) {
    return page_size_report(in_path, page, LoadOptions{});
}

const char* page_size_report(const char* in_path, int page, const LoadOptions& options) {
    if (!in_path) {
        set_error("NULL path argument");
        return nullptr;
    }
    if (page < 1) {
        set_error("page must be >= 1 (got %d)", page);
        return nullptr;
    }
    PdfDoc doc;
    if (doc_load(in_path, doc, options) != 0) return nullptr;
    const auto n = static_cast<std::int64_t>(doc.pages.size());
    if (page > n) {
        set_error("page %d out of range (document has %s page%s)", page, fmt_ld(n).c_str(),
                  n == 1 ? "" : "s");
        return nullptr;
    }
    const PageInfo& info = doc.pages[static_cast<std::size_t>(page - 1)];
    const std::int64_t r = effective_rotation(doc, doc.find(info.obj_num), info);
    const bool turned = quarter_turn(r);
    const double w = turned ? info.height : info.width;
    const double h = turned ? info.width : info.height;

    std::string report = "{\"width_pt\":" + fmt_f(w) + ",\"height_pt\":" + fmt_f(h) +
                         ",\"page\":" + fmt_ld(page) + ",\"size\":\"" + match_paper(w, h) + "\"";
    if (doc.security)
        report += ",\"encrypted\":\"" + describe_encryption(doc.security->cipher.params()) + "\"";
    report += "}";
    // Two numbers of at most 63 characters and the longest names always fit.
    const std::size_t k = report.size() < kReportSize ? report.size() : kReportSize - 1;
    std::memcpy(g_psize_out, report.data(), k);
    g_psize_out[k] = '\0';
    doc_free(doc);
    clear_error();
    return g_psize_out;
}

}  // namespace vellix
