// One task per file; the job reads the report, the command writes its lines.
#include "page_report.h"

#include <chrono>

#include "batch.h"
#include "input.h"
#include "interrupt.h"
#include "json_lines.h"
#include "ledger.h"
#include "progress.h"
#include "report.h"

namespace vellix::cli {

int run_page_report(const Options& o, const PageReportRequest& request, bool json,
                    const DescribeFile& describe) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = o.inputs.size();
    Progress bar(!o.quiet && n > 1, n, "files");
    const auto failed_file = [&](std::size_t i, const std::string& words) {
        FileTold t;
        t.result = FileTold::Result::failed;
        t.messages.push_back(failure_line(o.inputs[i], words));
        if (json) t.out.push_back(json_error_line(shown_name(o.inputs[i]), words));
        return t;
    };
    LedgerSetup setup;
    setup.files = n;
    setup.json = json;
    setup.quiet = o.quiet;
    setup.stopped = [&](std::size_t i, bool) { return failed_file(i, "interrupted"); };
    Ledger ledger(std::move(setup), bar);
    const InterruptWatch watch([&] { return ledger.interrupted(start); });

    BatchHooks h;
    h.task = [&](std::size_t i) {
        TaskResult r;
        r.ok = true;
        ledger.started(i);
        const PageReport report = report_pages(input_source(o.inputs[i]), request);
        if (report.failure) {
            ledger.finished(i, failed_file(i, report.failure.words));
            return r;
        }
        DescribedFile d = describe(o.inputs[i], report);
        FileTold t;
        t.result = FileTold::Result::done;
        t.pages = d.pages;
        if (o.verbose)
            t.messages.push_back(
                failure_line(o.inputs[i], "reported " + std::to_string(d.lines.size()) +
                                              (d.lines.size() == 1 ? " line" : " lines")));
        t.out = std::move(d.lines);
        ledger.finished(i, std::move(t));
        return r;
    };
    h.deliver = [&](std::size_t i, TaskResult& r) {
        if (!r.ok) ledger.finished(i, failed_file(i, r.failure.words));  // out of memory
        ledger.tell(i);
    };
    h.progress = [&](std::size_t k) { bar.update(k); };
    run_batch(n, o.jobs > 0 ? o.jobs : default_jobs(), h);
    return ledger.finish(start);
}

}  // namespace vellix::cli
