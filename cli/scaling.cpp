// fit and scale: one library call per input, run in parallel, each writing
// its own output file.
#include <cstdio>
#include <filesystem>

#include "api/calls.h"
#include "batch.h"
#include "choices.h"
#include "commands.h"
#include "naming.h"
#include "progress.h"
#include "report.h"
#include "vellix.h"

namespace vellix::cli {
namespace {

// The library call for one file; the error text is per thread, so it is read
// right here on the worker that failed.
TaskResult scale_one(const Options& o, const std::string& in, const std::string& out) {
    int ok = 0;
    const CommandChoices choices = choices_of(o);
    // percent is dereferenced unchecked, so the scale command must arrive here with it set.
    if (o.command == Command::scale) {
        ok = scale_percent(in.c_str(), out.c_str(), *o.percent, choices);
    } else if (o.paper) {
        ok = scale_to_size(in.c_str(), out.c_str(), *o.paper, choices);
    } else {
        ok = scale_custom(in.c_str(), out.c_str(), o.box->width_pt, o.box->height_pt, choices);
    }
    TaskResult r;
    // Just the value 1 counts as success; the message is fetched before this thread makes another
    // library call that could replace it.
    r.ok = ok == 1;
    if (!r.ok) r.err = vellix_last_error();
    return r;
}

}  // namespace

int run_scaling(const Options& o) {
    // All output names are settled before the first file is touched, so a conflict in the
    // arguments ends the run as a usage error with nothing written.
    const OutputPlan plan = plan_outputs(o.inputs, o.out, o.outdir);
    if (!plan.error.empty()) {
        print_usage_error(plan.error);
        return kExitUsage;
    }
    if (o.outdir) {
        std::error_code ec;
        // The error_code form reports failure without throwing, and a folder that already exists
        // is not an error.
        std::filesystem::create_directories(*o.outdir, ec);
        if (ec) {
            std::fprintf(stderr, "vellix: %s: cannot create the output folder: %s\n",
                         o.outdir->c_str(), ec.message().c_str());
            return kExitFailed;
        }
    }

    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = o.inputs.size();
    Progress bar(!o.quiet && n > 1, n, "files");
    std::size_t failed = 0;
    BatchHooks hooks;
    // The hooks hold references to locals of this function, so they must not be called after
    // run_batch returns.
    hooks.task = [&](std::size_t i) { return scale_one(o, o.inputs[i], plan.outputs[i]); };
    hooks.deliver = [&](std::size_t i, TaskResult& r) {
        // Successes pass silently here; they show in the bar and the summary.
        if (r.ok) return;
        ++failed;
        bar.message(failure_line(o.inputs[i], r.err));
    };
    hooks.progress = [&](std::size_t finished) { bar.update(finished); };
    run_batch(n, o.jobs > 0 ? o.jobs : default_jobs(), hooks);
    // Takes the bar down before the summary is printed on the same stream.
    bar.finish();
    if (n > 1 && !o.quiet)
        std::fprintf(
            stderr, "%s\n",
            summary_line(n - failed, failed, std::chrono::steady_clock::now() - start).c_str());
    return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace vellix::cli
