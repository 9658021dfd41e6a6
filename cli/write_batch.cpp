// One job per input on the worker threads; results are told in input order
// on the main thread.
#include "write_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "base/format_number.h"
#include "batch.h"
#include "commands.h"
#include "input.h"
#include "interrupt.h"
#include "job/job.h"
#include "json_text.h"
#include "keep_report.h"
#include "naming.h"
#include "progress.h"
#include "report.h"

namespace vellix::cli {
namespace {

constexpr std::size_t kMaxNamedInSummary = 10;

// What an interrupt may report: the outputs finished so far.
struct Finished {
    std::mutex m;
    std::vector<std::string> outputs;
    std::size_t total = 0;

    void add(std::string name) {
        const std::lock_guard lock(m);
        outputs.push_back(std::move(name));
    }
};

struct Outcome {
    bool skipped = false;
    JobReport report;
};

// For an encrypted input: how its output is written.
std::string protection(const JobReport& r) {
    if (!r.encryption) return {};
    const JobEncryption& e = *r.encryption;
    return "; the input was encrypted with " + e.method + " (allows " + e.permissions +
           "), the output is " + (e.decrypted ? "decrypted" : "encrypted the same way");
}

// ["a","b"]
std::string json_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (const std::string& t : texts) out += (out.size() > 1 ? "," : "") + json_quote(t);
    return out + "]";
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : "; ") + t;
    return out;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f && f != stdout) std::fclose(f);
    }
};
using ReportFile = std::unique_ptr<std::FILE, FileCloser>;

// ',"sheets":4,"cells":[{"page":1,"sheet":1,"cell":2},..]' for pages put on
// sheets: where each input page went; empty otherwise.
std::string sheets_json(const JobReport& r) {
    if (r.sheets == 0) return {};
    std::string out = ",\"sheets\":" + std::to_string(r.sheets) + ",\"cells\":[";
    for (std::size_t i = 0; i < r.placed.size(); ++i) {
        const SheetPlaced& p = r.placed[i];
        out += (i ? ",{\"page\":" : "{\"page\":") + std::to_string(p.page) +
               ",\"sheet\":" + std::to_string(p.sheet) + ",\"cell\":" + std::to_string(p.cell) +
               "}";
    }
    return out + "]";
}

// "; pages 1-2 on sheet 1, 3-4 on sheet 2" for pages put on sheets, runs of
// pages on one sheet joined; empty otherwise.
std::string sheets_text(const JobReport& r) {
    if (r.sheets == 0) return {};
    std::vector<std::string> per(r.sheets);
    for (const SheetPlaced& p : r.placed)
        if (p.sheet >= 1 && p.sheet <= r.sheets)
            per[p.sheet - 1] += (per[p.sheet - 1].empty() ? "" : ",") + std::to_string(p.page);
    std::string out = "; " + std::to_string(r.sheets) + (r.sheets == 1 ? " sheet:" : " sheets:");
    for (std::size_t k = 0; k < per.size(); ++k)
        out += (k ? ", " : " ") + std::to_string(k + 1) + " [" +
               (per[k].empty() ? std::string("blank") : per[k]) + "]";
    return out;
}

std::string json_line(const std::string& in, const std::string& out, const Outcome& got) {
    const JobReport& r = got.report;
    return "{\"input\":" + json_quote(in) + ",\"output\":" + json_quote(out) +
           ",\"pages\":" + std::to_string(r.pages) +
           ",\"bytes\":" + std::to_string(r.output_bytes) + ",\"scale_min\":" + fmt_f(r.scale_min) +
           ",\"scale_max\":" + fmt_f(r.scale_max) + ",\"repaired\":" + json_list(r.kept.repaired) +
           sheets_json(r) + (got.skipped ? ",\"skipped\":true}" : "}");
}

}  // namespace

int run_writing(const Options& o, const JobOptions& job_asked) {
    const OutputPlan plan = plan_outputs(o.inputs, o.out, o.outdir, o.suffix, o.input_folders);
    if (!plan.error.empty()) {
        print_usage_error(plan.error);
        return exit_status(ErrorKind::usage);
    }
    // A PDF's bytes would only garble a terminal.
    if (o.out && *o.out == "-" && ::isatty(STDOUT_FILENO) == 1) {
        print_usage_error(
            "standard output is a terminal; redirect it (-o - > out.pdf) or name a file");
        return exit_status(ErrorKind::usage);
    }
    if (o.outdir) {
        std::error_code ec;
        if (!create_output_folders(*o.outdir, plan.outputs, ec)) {
            std::fprintf(stderr, "%s\n",
                         failure_line(*o.outdir, "cannot create the output folder: " + ec.message())
                             .c_str());
            return exit_status(ErrorKind::cannot_write);
        }
    }

    ReportFile report;
    if (o.report) {
        report.reset(*o.report == "-" ? stdout : std::fopen(o.report->c_str(), "w"));
        if (!report) {
            std::fprintf(
                stderr, "%s\n",
                failure_line(*o.report, with_system_reason("cannot write the report", errno))
                    .c_str());
            return exit_status(ErrorKind::cannot_write);
        }
    }
    const auto report_out = [&](const std::string& line) {
        if (!report) return;
        std::fputs((line + "\n").c_str(), report.get());
        std::fflush(report.get());
    };

    JobOptions job = job_asked;
    job.measure_scales = o.json;
    const std::size_t n = o.inputs.size();
    Finished finished;
    finished.total = n;
    const InterruptWatch watch([&] {
        const std::lock_guard lock(finished.m);
        std::string line = "vellix: interrupted; " + std::to_string(finished.outputs.size()) +
                           " of " + std::to_string(finished.total) + " files done";
        if (!finished.outputs.empty() && finished.outputs.size() <= kMaxNamedInSummary) {
            line += ":";
            for (const auto& f : finished.outputs) line += " " + f;
        }
        return line + "; the file being written was removed";
    });

    const auto start = std::chrono::steady_clock::now();
    Progress bar(!o.quiet && n > 1, n, "files");
    std::vector<Outcome> outcomes(n);
    std::size_t failed = 0, repaired = 0, misused = 0;
    BatchHooks hooks;
    hooks.task = [&](std::size_t i) {
        TaskResult r;
        const std::string& in = o.inputs[i];
        const std::string& out = plan.outputs[i];
        Outcome& got = outcomes[i];
        struct stat st {};
        if (o.skip_existing && out != "-" && ::stat(out.c_str(), &st) == 0) {
            got.skipped = true;
            r.ok = true;
            return r;
        }
        const bool to_stdout = out == "-";
        if (to_stdout) std::fflush(stdout);
        const JobOutput output = to_stdout ? JobOutput::descriptor(STDOUT_FILENO, "standard output")
                                           : JobOutput::path(out, [&] { finished.add(out); });
        JobResult done = run_job(job, input_source(in), output);
        got.report = std::move(done.report);
        r.failure = std::move(done.failure);
        r.ok = !r.failure;
        if (r.ok && to_stdout) finished.add("(standard output)");
        return r;
    };
    hooks.deliver = [&](std::size_t i, TaskResult& r) {
        const std::string& in = o.inputs[i];
        const std::string& out = plan.outputs[i];
        if (!r.ok) {
            ++failed;
            if (r.failure.kind == ErrorKind::usage) ++misused;
            bar.message(failure_line(in, r.failure.words));
            if (o.json)
                bar.output("{\"input\":" + json_quote(shown_name(in)) +
                           ",\"error\":" + json_quote(r.failure.words) + "}");
            report_out(report_error_line(shown_name(in), r.failure.words));
            return;
        }
        const Outcome& got = outcomes[i];
        const JobReport& rep = got.report;
        if (!rep.kept.repaired.empty()) ++repaired;
        if (o.verbose)
            bar.message(failure_line(
                in,
                got.skipped
                    ? "skipped: " + out + " exists"
                    : "wrote " + (out == "-" ? std::string("standard output") : out) + " (" +
                          std::to_string(rep.pages) + (rep.pages == 1 ? " page, " : " pages, ") +
                          std::to_string(rep.output_bytes) + " bytes)" + protection(rep) +
                          (rep.note.empty() ? std::string() : "; " + rep.note) + sheets_text(rep) +
                          (rep.kept.repaired.empty()
                               ? std::string()
                               : "; repaired: " + joined(rep.kept.repaired))));
        if (o.json && out != "-") bar.output(json_line(shown_name(in), out, got));
        if (!got.skipped) {
            std::string line = report_line(
                {shown_name(in), out == "-" ? "-" : out, rep.pages, rep.input_bytes,
                 rep.output_bytes, job.pages.has_value(), rep.encryption.value_or(JobEncryption{})},
                rep.kept, job.plain);
            // Where each page went, when pages were put on sheets.
            if (!line.empty() && line.back() == '}') line.insert(line.size() - 1, sheets_json(rep));
            report_out(line);
        }
    };
    hooks.progress = [&](std::size_t k) { bar.update(k); };
    run_batch(n, o.jobs > 0 ? o.jobs : default_jobs(), hooks);
    const int status = finish_batch(bar, o.quiet, n, failed, start, repaired);
    return sheets_status(job, status, failed, misused);
}

}  // namespace vellix::cli
