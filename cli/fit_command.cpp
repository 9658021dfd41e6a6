// fit: every page onto new paper of one size, by the page policy of the
// options; nup and booklet: several pages on each sheet of that paper, each
// fitted into its cell by the same policy. --dry-run prints the plan instead
// of writing.
#include <cstdio>

#include "base/format_number.h"
#include "batch.h"
#include "commands.h"
#include "input.h"
#include "job/job.h"
#include "json_text.h"
#include "progress.h"
#include "report.h"
#include "write_batch.h"

namespace vellix::cli {
namespace {

JobOptions fit_job(const Options& o) {
    const PaperBox box = o.paper ? *o.paper : *o.size;
    JobOptions job = o.job;
    job.target = {JobTarget::Kind::fit, box.width_pt, box.height_pt, 100};
    return job;
}

JobOptions sheets_job(const Options& o) {
    JobOptions job = fit_job(o);
    job.target.kind =
        o.command == Command::booklet ? JobTarget::Kind::booklet : JobTarget::Kind::nup;
    job.sheets = o.sheets;
    // Sheets turn to suit the pages unless told otherwise.
    if (job.scale.orientation == PaperOrientation::as_given)
        job.scale.orientation = PaperOrientation::automatic;
    return job;
}

const char* kRotations[] = {"0", "90", "180", "270"};

std::string rotation_text(std::int64_t r) {
    return r % 90 == 0 && r >= 0 && r < 360 ? kRotations[r / 90] : fmt_ld(r);
}

// The plan of one file: one line per page.
TaskResult plan_file(const Options& o, const JobOptions& job, const std::string& in) {
    TaskResult r;
    const JobPlan plan = plan_job(job, input_source(in));
    if (plan.failure) {
        r.failure = plan.failure;
        return r;
    }
    const std::string file = json_quote(shown_name(in));
    for (std::size_t i = 0; i < plan.pages.size(); ++i) {
        const std::string page = std::to_string(i + 1);
        const PagePlan& p = plan.pages[i];
        if (!r.out.empty()) r.out += '\n';
        if (plan.sheets > 0) {
            const SheetPlaced& at = p.placed;
            if (o.json) {
                r.out += "{\"type\":\"cell\",\"file\":" + file +
                         ",\"page\":" + std::to_string(at.page) +
                         ",\"sheet\":" + std::to_string(at.sheet) +
                         ",\"cell\":" + std::to_string(at.cell) + ",\"scale\":" + fmt_f(p.scale) +
                         ",\"rotation\":" + rotation_text(p.rotation) + ",\"offset_pt\":[" +
                         fmt_f(p.tx) + "," + fmt_f(p.ty) + "],\"sheet_pt\":[" + fmt_f(p.paper_w) +
                         "," + fmt_f(p.paper_h) + "]}";
            } else {
                r.out += shown_name(in) + " page " + std::to_string(at.page) + ": sheet " +
                         std::to_string(at.sheet) + " of " + std::to_string(plan.sheets) +
                         ", cell " + std::to_string(at.cell) + ", scale " + fmt_f(p.scale * 100) +
                         "%, rotation " + rotation_text(p.rotation) + ", offset " + fmt_f(p.tx) +
                         " " + fmt_f(p.ty) + " pt, sheet " + fmt_f(p.paper_w) + " x " +
                         fmt_f(p.paper_h) + " pt";
            }
            continue;
        }
        if (o.json) {
            r.out += "{\"file\":" + file + ",\"page\":" + page + ",\"scale\":" + fmt_f(p.scale) +
                     ",\"rotation\":" + rotation_text(p.rotation) + ",\"offset_pt\":[" +
                     fmt_f(p.tx) + "," + fmt_f(p.ty) + "],\"paper_pt\":[" + fmt_f(p.paper_w) + "," +
                     fmt_f(p.paper_h) + "]}";
        } else {
            r.out += shown_name(in) + " page " + page + ": scale " + fmt_f(p.scale * 100) +
                     "%, rotation " + rotation_text(p.rotation) + ", offset " + fmt_f(p.tx) + " " +
                     fmt_f(p.ty) + " pt, paper " + fmt_f(p.paper_w) + " x " + fmt_f(p.paper_h) +
                     " pt";
        }
    }
    r.ok = true;
    return r;
}

int dry_run(const Options& o, const JobOptions& job) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = o.inputs.size();
    Progress bar(false, n, "files");
    std::size_t failed = 0, misused = 0;
    BatchHooks h;
    h.task = [&](std::size_t i) { return plan_file(o, job, o.inputs[i]); };
    h.deliver = [&](std::size_t i, TaskResult& r) {
        if (r.ok) {
            bar.output(r.out);
            return;
        }
        ++failed;
        if (r.failure.kind == ErrorKind::usage) ++misused;
        bar.message(failure_line(o.inputs[i], r.failure.words));
        if (o.json)
            bar.output("{\"file\":" + json_quote(shown_name(o.inputs[i])) +
                       ",\"error\":" + json_quote(r.failure.words) + "}");
    };
    h.progress = [](std::size_t) {};
    run_batch(n, o.jobs > 0 ? o.jobs : default_jobs(), h);
    return sheets_status(job, finish_batch(bar, o.quiet, n, failed, start), failed, misused);
}

}  // namespace

int run_fit(const Options& o) {
    const JobOptions job = fit_job(o);
    if (const Failure f = check_job(job)) {
        print_usage_error(f.words);
        return exit_status(f.kind);
    }
    if (o.dry_run) return dry_run(o, job);
    return run_writing(o, job);
}

int run_nup(const Options& o) {
    const JobOptions job = sheets_job(o);
    if (const Failure f = check_job(job)) {
        print_usage_error(f.words);
        return exit_status(f.kind);
    }
    if (o.dry_run) return dry_run(o, job);
    return run_writing(o, job);
}

}  // namespace vellix::cli
