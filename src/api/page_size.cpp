// The page-size report: one page's displayed size and the paper it matches.
#include <cstring>
#include <string>

#include "api/calls.h"
#include "base/error.h"
#include "base/format_number.h"
#include "load/doc.h"
#include "load/page_rotation.h"
#include "load/paper.h"

namespace vellix {
namespace {

constexpr std::size_t kReportSize = 512;
// Per thread, like the error text, so that threads do not read each other's reports.
thread_local char g_psize_out[kReportSize];

}  // namespace

const char* page_size_report(const char* in_path, int page) {
    if (!in_path) {
        set_error(ErrorKind::usage, "NULL path argument");
        return nullptr;
    }
    if (page < 1) {
        set_error(ErrorKind::usage, "page must be >= 1 (got %d)", page);
        return nullptr;
    }
    PdfDoc doc;
    if (!doc_load(in_path, doc)) return nullptr;
    const auto n = static_cast<std::int64_t>(doc.pages.size());
    if (page > n) {
        set_error(ErrorKind::usage, "page %d out of range (document has %s page%s)", page,
                  fmt_ld(n).c_str(), n == 1 ? "" : "s");
        return nullptr;
    }
    const PageInfo& info = doc.pages[static_cast<std::size_t>(page - 1)];
    const std::int64_t r = effective_rotation(doc, doc.find(info.obj_num), info);
    const bool turned = quarter_turn(r);
    const double w = turned ? info.height : info.width;
    const double h = turned ? info.width : info.height;

    const std::string report = "{\"width_pt\":" + fmt_f(w) + ",\"height_pt\":" + fmt_f(h) +
                               ",\"page\":" + fmt_ld(page) + ",\"size\":\"" + match_paper(w, h) +
                               "\"}";
    // Two numbers of at most 63 characters and the longest name always fit.
    const std::size_t k = report.size() < kReportSize ? report.size() : kReportSize - 1;
    std::memcpy(g_psize_out, report.data(), k);
    g_psize_out[k] = '\0';
    clear_error();
    return g_psize_out;
}

}  // namespace vellix
