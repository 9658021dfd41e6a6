// One task per file; the job reads the report, the command writes its lines.
#include "page_report.h"

#include <algorithm>
#include <cstdio>

#include "batch.h"
#include "commands.h"
#include "input.h"
#include "json_text.h"
#include "progress.h"
#include "report.h"

namespace vellix::cli {

int run_page_report(const Options& o, const PageReportRequest& request, bool json_errors,
                    const DescribeFile& describe) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = o.inputs.size();
    Progress bar(!o.quiet && n > 1, n, "files");
    std::size_t failed = 0;
    BatchHooks h;
    h.task = [&](std::size_t i) {
        TaskResult r;
        const PageReport report = report_pages(input_source(o.inputs[i]), request);
        r.failure = report.failure;
        r.ok = !r.failure;
        if (r.ok) r.out = describe(o.inputs[i], report);
        return r;
    };
    h.deliver = [&](std::size_t i, TaskResult& r) {
        if (!r.out.empty()) {
            r.out.pop_back();  // output() adds the last newline
            bar.output(r.out);
        }
        if (r.ok) {
            if (o.verbose) {
                const auto lines = std::count(r.out.begin(), r.out.end(), '\n') + 1;
                bar.message(failure_line(o.inputs[i], "reported " + std::to_string(lines) +
                                                          (lines == 1 ? " line" : " lines")));
            }
            return;
        }
        ++failed;
        bar.message(failure_line(o.inputs[i], r.failure.words));
        if (json_errors)
            bar.output("{\"file\":" + json_quote(shown_name(o.inputs[i])) +
                       ",\"error\":" + json_quote(r.failure.words) + "}");
    };
    h.progress = [&](std::size_t k) { bar.update(k); };
    run_batch(n, o.jobs > 0 ? o.jobs : default_jobs(), h);
    return finish_batch(bar, o.quiet, n, failed, start);
}

}  // namespace vellix::cli
