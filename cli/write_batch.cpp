// One job per input on the worker threads; each file's lines are made there
// and told in input order on the main thread.
#include "write_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/format_number.h"
#include "batch.h"
#include "commands.h"
#include "input.h"
#include "interrupt.h"
#include "job/job.h"
#include "json_lines.h"
#include "json_text.h"
#include "keep_report.h"
#include "ledger.h"
#include "naming.h"
#include "progress.h"
#include "report.h"

namespace vellix::cli {
namespace {

constexpr const char* kRemoved = "interrupted; the file being written was removed";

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

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// "load 1.2 ms, build 3.4 ms, write 0.5 ms"
std::string timings_text(const JobTimings& t) {
    const auto ms = [](std::chrono::steady_clock::duration d) {
        return fmt_plain(
                   static_cast<double>(
                       std::chrono::duration_cast<std::chrono::microseconds>(d).count() / 100) /
                   10) +
               " ms";
    };
    return "load " + ms(t.load) + ", build " + ms(t.build) + ", write " + ms(t.write);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        // A report sent to "-" borrows stdout, which must stay open for whatever is printed later.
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

// "; 2 sheets: 1 [1,2], 2 [3]" for pages put on sheets (a sheet of blanks
// only shown as such); empty otherwise.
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

std::string json_line(const std::string& in, const std::string& out, const JobReport& r) {
    return json_line_start("file", in) + ",\"output\":" + json_quote(out) +
           ",\"pages\":" + std::to_string(r.pages) +
           ",\"bytes\":" + std::to_string(r.output_bytes) + ",\"scale_min\":" + fmt_f(r.scale_min) +
           ",\"scale_max\":" + fmt_f(r.scale_max) + ",\"repaired\":" + json_list(r.kept.repaired) +
           (r.encryption ? json_encryption(r.encryption->method, r.encryption->permissions,
                                           r.encryption->decrypted)
                         : std::string()) +
           (r.note.empty() ? std::string() : ",\"note\":" + json_quote(r.note)) + sheets_json(r) +
           ",\"timings\":{\"load\":" + json_seconds(seconds(r.timings.load)) +
           ",\"build\":" + json_seconds(seconds(r.timings.build)) +
           ",\"write\":" + json_seconds(seconds(r.timings.write)) + "}}";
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

    JobOptions job = job_asked;
    job.measure_scales = o.json;
    const std::size_t n = o.inputs.size();
    // With the PDF on standard output, no JSON line goes there.
    const bool json = o.json && !(o.out && *o.out == "-");
    const auto failed_file = [&](std::size_t i, const std::string& words) {
        const std::string in = shown_name(o.inputs[i]);
        FileTold t;
        t.result = FileTold::Result::failed;
        t.messages.push_back(failure_line(o.inputs[i], words));
        if (json) t.out.push_back(json_error_line(in, words));
        t.report.push_back(json_error_line(in, words));
        return t;
    };

    // Files failed, and those failed for the options (sheets_status).
    std::atomic<std::size_t> failures{0}, misused{0};
    const auto start = std::chrono::steady_clock::now();
    Progress bar(!o.quiet && n > 1, n, "files");
    LedgerSetup setup;
    setup.files = n;
    setup.writes = true;
    setup.json = json;
    setup.quiet = o.quiet;
    setup.report = report.get();
    setup.stopped = [&](std::size_t i, bool committed) {
        if (!committed) return failed_file(i, kRemoved);
        // Made in the moment the signal came: its figures were not filed yet.
        FileTold t;
        t.result = FileTold::Result::done;
        const std::string line = json_line_start("file", shown_name(o.inputs[i])) +
                                 ",\"output\":" + json_quote(plan.outputs[i]) + "}";
        if (json) t.out.push_back(line);
        t.report.push_back(line);
        return t;
    };
    Ledger ledger(std::move(setup), bar);
    const InterruptWatch watch([&] { return ledger.interrupted(start); });

    BatchHooks hooks;
    hooks.task = [&](std::size_t i) {
        TaskResult r;
        r.ok = true;
        const std::string& in = o.inputs[i];
        const std::string& out = plan.outputs[i];
        ledger.started(i);
        struct stat st {};
        if (o.skip_existing && out != "-" && ::stat(out.c_str(), &st) == 0) {
            FileTold t;
            t.result = FileTold::Result::skipped;
            if (o.verbose) t.messages.push_back(failure_line(in, "skipped: " + out + " exists"));
            const std::string line = json_skipped_line(shown_name(in), out, "the output exists");
            if (json) t.out.push_back(line);
            t.report.push_back(line);
            ledger.finished(i, std::move(t));
            return r;
        }
        const bool to_stdout = out == "-";
        if (to_stdout) std::fflush(stdout);
        const JobOutput output = to_stdout
                                     ? JobOutput::descriptor(STDOUT_FILENO, "standard output")
                                     : JobOutput::path(out, [&] { ledger.committed(i, out); });
        const JobResult done = run_job(job, input_source(in), output);
        if (done.failure) {
            ++failures;
            if (done.failure.kind == ErrorKind::usage) ++misused;
            ledger.finished(i, failed_file(i, done.failure.words));
            return r;
        }
        if (to_stdout) ledger.committed(i, "(standard output)");
        const JobReport& rep = done.report;
        FileTold t;
        t.result = FileTold::Result::done;
        t.pages = rep.pages;
        t.bytes = rep.output_bytes;
        t.repaired = !rep.kept.repaired.empty();
        if (o.verbose)
            t.messages.push_back(failure_line(
                in, "wrote " + (to_stdout ? std::string("standard output") : out) + " (" +
                        std::to_string(rep.pages) + (rep.pages == 1 ? " page, " : " pages, ") +
                        std::to_string(rep.output_bytes) + " bytes; " + timings_text(rep.timings) +
                        ")" + protection(rep) +
                        (rep.note.empty() ? std::string() : "; " + rep.note) + sheets_text(rep) +
                        (rep.kept.repaired.empty() ? std::string()
                                                   : "; repaired: " + joined(rep.kept.repaired))));
        if (json) t.out.push_back(json_line(shown_name(in), out, rep));
        std::string line = report_line(
            {shown_name(in), to_stdout ? "-" : out, rep.pages, rep.input_bytes, rep.output_bytes,
             job.pages.has_value(), rep.encryption.value_or(JobEncryption{}), rep.note},
            rep.kept, job.plain);
        // Where each page went, when pages were put on sheets.
        if (!line.empty() && line.back() == '}') line.insert(line.size() - 1, sheets_json(rep));
        t.report.push_back(std::move(line));
        ledger.finished(i, std::move(t));
        return r;
    };
    hooks.deliver = [&](std::size_t i, TaskResult& r) {
        if (!r.ok) {
            ++failures;
            ledger.finished(i, failed_file(i, r.failure.words));  // out of memory
        }
        ledger.tell(i);
    };
    hooks.progress = [&](std::size_t k) { bar.update(k); };
    run_batch(n, o.jobs > 0 ? o.jobs : default_jobs(), hooks);
    return sheets_status(job, ledger.finish(start), failures, misused);
}

}  // namespace vellix::cli
