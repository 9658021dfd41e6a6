// One worker task per input; results are told in input order on the main
// thread.
#include "write_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "base/format_number.h"
#include "batch.h"
#include "commands.h"
#include "input.h"
#include "interrupt.h"
#include "json_text.h"
#include "keep_report.h"
#include "load/page_boxes.h"
#include "load/page_rotation.h"
#include "naming.h"
#include "progress.h"
#include "report.h"
#include "write/atomic_write.h"
#include "write/scale_doc.h"
#include "write/slice_write.h"

namespace vellix::cli {
namespace {

constexpr std::size_t kMaxNamedInSummary = 10;

// What an interrupt may report: the outputs finished so far.
struct Finished {
    std::mutex m;
    std::vector<std::string> outputs;
    std::size_t total = 0;
};

bool write_stdout(const std::vector<ByteSlice>& slices) {
    std::fflush(stdout);
    return write_slices(STDOUT_FILENO, slices);
}

struct Outcome {
    bool skipped = false;
    std::string protection;  // for an encrypted input: how its output is written
    std::string note;        // the target's warning, for the verbose line
    Encryption encryption;
    std::size_t pages = 0;
    std::uint64_t bytes = 0, input_bytes = 0;
    double scale_min = 0, scale_max = 0;
    KeepReport kept;
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f && f != stdout) std::fclose(f);
    }
};
using ReportFile = std::unique_ptr<std::FILE, FileCloser>;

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

std::string json_line(const std::string& in, const std::string& out, const Outcome& r) {
    return "{\"input\":" + json_quote(in) + ",\"output\":" + json_quote(out) +
           ",\"pages\":" + std::to_string(r.pages) + ",\"bytes\":" + std::to_string(r.bytes) +
           ",\"scale_min\":" + fmt_f(r.scale_min) + ",\"scale_max\":" + fmt_f(r.scale_max) +
           ",\"repaired\":" + json_list(r.kept.repaired) + (r.skipped ? ",\"skipped\":true}" : "}");
}

}  // namespace

std::string keep_pages(const Options& o, PdfDoc& doc) {
    if (!o.pages) return {};
    auto picked = o.pages->resolve(doc.pages.size());
    if (auto* why = std::get_if<std::string>(&picked)) return *why;
    std::vector<PageInfo> kept;
    for (const std::size_t i : std::get<std::vector<std::size_t>>(picked))
        kept.push_back(doc.pages[i]);
    doc.pages = std::move(kept);
    return {};
}

std::vector<std::optional<PagePlacement>> plan_pages(const PdfDoc& doc, const ScaleTarget& target,
                                                     const ScaleOptions& options) {
    std::vector<std::optional<PagePlacement>> out;
    out.reserve(doc.pages.size());
    for (const PageInfo& p : doc.pages) {
        PageInfo info = p;
        const Box b = page_box(doc, p, options.box);
        info.x0 = b.x0, info.y0 = b.y0, info.width = b.width, info.height = b.height;
        out.push_back(
            place_page(info, effective_rotation(doc, doc.find(p.obj_num), p), target, options));
    }
    return out;
}

int run_writing(const Options& o, const ChooseTarget& choose) {
    const OutputPlan plan = plan_outputs(o.inputs, o.out, o.outdir, o.suffix, o.input_folders);
    if (!plan.error.empty()) {
        print_usage_error(plan.error);
        return kExitUsage;
    }
    // A PDF's bytes would only garble a terminal.
    if (o.out && *o.out == "-" && ::isatty(STDOUT_FILENO) == 1) {
        print_usage_error(
            "standard output is a terminal; redirect it (-o - > out.pdf) or name a file");
        return kExitUsage;
    }
    if (o.outdir) {
        std::error_code ec;
        if (!create_output_folders(*o.outdir, plan.outputs, ec)) {
            std::fprintf(stderr, "%s\n",
                         failure_line(*o.outdir, "cannot create the output folder: " + ec.message())
                             .c_str());
            return kExitFailed;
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
            return kExitFailed;
        }
    }
    const auto report_out = [&](const std::string& line) {
        if (!report) return;
        std::fputs((line + "\n").c_str(), report.get());
        std::fflush(report.get());
    };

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
    std::size_t failed = 0, repaired = 0;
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
        PdfDoc doc;
        r.err = load_input(in, doc, o.load);
        if (r.err.empty()) r.err = keep_pages(o, doc);
        if (!r.err.empty()) return r;
        const TargetChoice choice = choose(doc);
        if (!choice.error.empty()) {
            r.err = choice.error;
            return r;
        }
        got.note = choice.note;
        if (o.json) {
            bool first = true;
            for (const auto& p : plan_pages(doc, choice.target, o.scale)) {
                if (!p) continue;
                got.scale_min = first || p->scale < got.scale_min ? p->scale : got.scale_min;
                got.scale_max = first || p->scale > got.scale_max ? p->scale : got.scale_max;
                first = false;
            }
        }
        got.input_bytes = doc.data.size();
        got.kept.repaired = doc.repairs;
        // Stream data copied unchanged is written from the input image itself.
        ByteBuf buf;
        std::vector<ByteSlice> slices;
        if (!build_output_slices(doc, choice.target, writer_options(o, &got.kept), buf, slices,
                                 output_limit(static_cast<std::int64_t>(doc.data.size())))) {
            r.err = plain_reason(error_text(), in);
            return r;
        }
        // Every repair is known once the output is built, before it is written.
        if (o.strict && !(r.err = strict_failure(got.kept.repaired)).empty()) return r;
        got.pages = doc.pages.size();
        if (doc.security) {
            const EncryptionParams& p = doc.security->cipher.params();
            got.encryption = {describe_encryption(p), describe_permissions(p),
                              o.scale.decrypt_output};
            got.protection = "; the input was encrypted with " + got.encryption.method +
                             " (allows " + got.encryption.permissions + "), the output is " +
                             (o.scale.decrypt_output ? "decrypted" : "encrypted the same way");
        }
        got.bytes = 0;
        for (const ByteSlice& slice : slices) got.bytes += slice.size;
        if (out == "-") {
            if (!write_stdout(slices)) {
                r.err = with_system_reason("cannot write to standard output", errno);
                return r;
            }
            const std::lock_guard lock(finished.m);
            finished.outputs.push_back("(standard output)");
        } else if (!write_file_atomic(out.c_str(), slices, [&] {
                       const std::lock_guard lock(finished.m);
                       finished.outputs.push_back(out);
                   })) {
            r.err = plain_reason(error_text(), in, last_write_errno());
            return r;
        }
        r.ok = true;
        return r;
    };
    hooks.deliver = [&](std::size_t i, TaskResult& r) {
        const std::string& in = o.inputs[i];
        const std::string& out = plan.outputs[i];
        if (!r.ok) {
            ++failed;
            bar.message(failure_line(in, r.err));
            if (o.json)
                bar.output("{\"input\":" + json_quote(shown_name(in)) +
                           ",\"error\":" + json_quote(r.err) + "}");
            report_out(report_error_line(shown_name(in), r.err));
            return;
        }
        const Outcome& got = outcomes[i];
        if (!got.kept.repaired.empty()) ++repaired;
        if (o.verbose)
            bar.message(failure_line(
                in, got.skipped
                        ? "skipped: " + out + " exists"
                        : "wrote " + (out == "-" ? std::string("standard output") : out) + " (" +
                              std::to_string(got.pages) +
                              (got.pages == 1 ? " page, " : " pages, ") +
                              std::to_string(got.bytes) + " bytes)" + got.protection + got.note +
                              (got.kept.repaired.empty()
                                   ? std::string()
                                   : "; repaired: " + joined(got.kept.repaired))));
        if (o.json && out != "-") bar.output(json_line(shown_name(in), out, got));
        if (!got.skipped)
            report_out(
                report_line({shown_name(in), out == "-" ? "-" : out, got.pages, got.input_bytes,
                             got.bytes, o.pages.has_value(), got.encryption},
                            got.kept, o.plain));
    };
    hooks.progress = [&](std::size_t k) { bar.update(k); };
    run_batch(n, o.jobs > 0 ? o.jobs : default_jobs(), hooks);
    return finish_batch(bar, o.quiet, n, failed, start, repaired);
}

}  // namespace vellix::cli
