// fit: every page onto new paper of one size, by the page policy of the
// options; nup and booklet: several pages on each sheet of that paper, each
// fitted into its cell by the same policy. --dry-run prints the plan instead
// of writing.
#include <atomic>
#include <cstdio>

#include "base/format_number.h"
#include "batch.h"
#include "commands.h"
#include "input.h"
#include "interrupt.h"
#include "job/job.h"
#include "job_of.h"
#include "json_lines.h"
#include "ledger.h"
#include "page_report.h"
#include "progress.h"
#include "report.h"
#include "units.h"
#include "write_batch.h"

namespace vellix::cli {
namespace {

const char* kRotations[] = {"0", "90", "180", "270"};

std::string rotation_text(std::int64_t r) {
    // The range test guards the table index: 270 gives entry 3, while -90 and 450 are multiples of
    // 90 too and must take the number path.
    return r % 90 == 0 && r >= 0 && r < 360 ? kRotations[r / 90] : fmt_ld(r);
}

// [x0,y0,x1,y1]
std::string box_json(double x, double y, double w, double h) {
    return "[" + json_number(x) + "," + json_number(y) + "," + json_number(x + w) + "," +
           json_number(y + h) + "]";
}

// The plan of one file: one line per page, numbered as written, with the
// input's number of the page; sizes in the unit the paper was given in.
DescribedFile plan_lines(const Options& o, const JobPlan& plan, const std::string& shown) {
    const std::string_view unit = o.paper ? o.paper->unit : o.size->unit;
    const auto len = [&](double pt) { return in_unit(pt, unit); };
    DescribedFile d;
    for (std::size_t i = 0; i < plan.pages.size(); ++i) {
        const PagePlan& p = plan.pages[i];
        const std::string page = std::to_string(i + 1);
        const std::string input_page = std::to_string(p.input_page + 1);
        if (o.json) {
            d.lines.push_back(
                json_line_start("page", shown) + ",\"page\":" + page +
                ",\"input_page\":" + input_page + ",\"scale\":" + json_number(p.scale) +
                ",\"rotation\":" + rotation_text(p.rotation) + ",\"paper_pt\":[" +
                json_number(p.paper_w) + "," + json_number(p.paper_h) +
                "],\"placed_pt\":" + box_json(p.placed_x, p.placed_y, p.placed_w, p.placed_h) +
                (plan.sheets > 0 ? ",\"sheet\":" + std::to_string(p.placed.sheet) +
                                       ",\"cell\":" + std::to_string(p.placed.cell)
                                 : std::string()) +
                "}");
        } else {
            d.lines.push_back(shown + " page " + input_page + " -> " + page + ": scale " +
                              json_number(p.scale * 100) + "%, rotation " +
                              rotation_text(p.rotation) + ", placed " + len(p.placed_w) + " x " +
                              len(p.placed_h) + " " + std::string(unit) + " at " + len(p.placed_x) +
                              ", " + len(p.placed_y) + " " + std::string(unit) + " on paper " +
                              len(p.paper_w) + " x " + len(p.paper_h) + " " + std::string(unit) +
                              (plan.sheets > 0 ? ", sheet " + std::to_string(p.placed.sheet) +
                                                     " of " + std::to_string(plan.sheets) +
                                                     ", cell " + std::to_string(p.placed.cell)
                                               : std::string()));
        }
    }
    d.pages = plan.pages.size();
    return d;
}

int dry_run(const Options& o, const JobOptions& job) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = o.inputs.size();
    Progress bar(false, n, "files");
    // Files failed, and those failed for the options (sheets_status).
    std::atomic<std::size_t> failures{0}, misused{0};
    const auto failed_file = [&](std::size_t i, const std::string& words) {
        FileTold t;
        t.result = FileTold::Result::failed;
        t.messages.push_back(failure_line(o.inputs[i], words));
        if (o.json) t.out.push_back(json_error_line(shown_name(o.inputs[i]), words));
        return t;
    };
    LedgerSetup setup;
    setup.files = n;
    setup.json = o.json;
    setup.quiet = o.quiet;
    setup.stopped = [&](std::size_t i, bool) { return failed_file(i, "interrupted"); };
    Ledger ledger(std::move(setup), bar);
    const InterruptWatch watch([&] { return ledger.interrupted(start); });

    BatchHooks h;
    h.task = [&](std::size_t i) {
        TaskResult r;
        r.ok = true;
        ledger.started(i);
        const JobPlan plan = plan_job(job, input_source(o.inputs[i]));
        if (plan.failure) {
            ++failures;
            if (plan.failure.kind == ErrorKind::usage) ++misused;
            ledger.finished(i, failed_file(i, plan.failure.words));
            return r;
        }
        DescribedFile d = plan_lines(o, plan, shown_name(o.inputs[i]));
        FileTold t;
        t.result = FileTold::Result::done;
        t.pages = d.pages;
        t.out = std::move(d.lines);
        ledger.finished(i, std::move(t));
        return r;
    };
    h.deliver = [&](std::size_t i, TaskResult& r) {
        if (!r.ok) {
            ++failures;
            ledger.finished(i, failed_file(i, r.failure.words));  // out of memory
        }
        ledger.tell(i);
    };
    h.progress = [](std::size_t) {};
    run_batch(n, o.jobs > 0 ? o.jobs : default_jobs(), h);
    return sheets_status(job, ledger.finish(start), failures, misused);
}

}  // namespace

int run_fit(const Options& o) {
    const JobOptions job = job_of(o);
    if (const Failure f = check_job(job)) {
        print_usage_error(f.words);
        return exit_status(f.kind);
    }
    if (o.dry_run) return dry_run(o, job);
    return run_writing(o, job);
}

}  // namespace vellix::cli
