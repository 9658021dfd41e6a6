// size: the visible size of pages and the paper each matches, one JSON line
// per page naming file and page, in the library report's numbers and order.
#include "base/format_number.h"
#include "commands.h"
#include "json_text.h"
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
        const std::string file = "{\"file\":" + json_quote(shown_name(name));
        // An encrypted file's lines also say how it is encrypted.
        const std::string encryption =
            r.doc.encryption.empty() ? "" : ",\"encrypted\":" + json_quote(r.doc.encryption);
        std::string lines;
        for (const ReportedPage& p : r.pages) {
            lines += file + ",\"width_pt\":" + fmt_f(p.facts.width_pt) +
                     ",\"height_pt\":" + fmt_f(p.facts.height_pt) +
                     ",\"page\":" + std::to_string(p.index + 1) + ",\"size\":\"" + p.facts.paper +
                     "\"" + encryption + "}\n";
        }
        return lines;
    });
}

}  // namespace vellix::cli
