// size: the visible size of pages and the paper each matches, one JSON line
// per page naming file and page, in the library report's numbers and order.
#include "base/format_number.h"
#include "commands.h"
#include "json_lines.h"
#include "page_report.h"
#include "report.h"

namespace vellix::cli {

int run_size(const Options& o) {
    PageReportRequest request;
    request.load = o.job.load;
    request.pages = o.job.pages;
    request.strict = o.job.strict;
    if (!o.job.pages && !o.all_pages) request.single_page = o.page.value_or(1);
    return run_page_report(o, request, true, [&](const std::string& name, const PageReport& r) {
        const std::string file = json_line_start("page", shown_name(name));
        // An encrypted file's lines also say how it is encrypted.
        const std::string encryption =
            r.doc.encrypted ? json_encryption(r.doc.encryption, r.doc.permissions) : "";
        DescribedFile d;
        for (const ReportedPage& p : r.pages) {
            d.lines.push_back(file + ",\"width_pt\":" + fmt_f(p.facts.width_pt) +
                              ",\"height_pt\":" + fmt_f(p.facts.height_pt) +
                              ",\"page\":" + std::to_string(p.index + 1) + ",\"size\":\"" +
                              p.facts.paper + "\"" + encryption + "}");
        }
        d.pages = d.lines.size();
        return d;
    });
}

}  // namespace vellix::cli
