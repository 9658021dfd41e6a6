// Running one job from Python: the keywords read as the command reads its
// options (the same option table, the same parsers), the input and output
// given as a path or as memory, and the job run on a thread of its own while
// the caller, without the GIL, looks for Ctrl-C.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "bindings.h"
#include "job_of.h"
#include "option_table.h"
#include "units.h"
#include "write/atomic_write.h"

namespace vellix::python {
namespace {

using cli::Command;
using cli::Options;

// How often a waiting caller looks for a signal.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);

// The keywords that are options of the command, by the command's name.
const cli::OptionRow* option_row(const std::string& name) {
    for (const cli::OptionRow& row : cli::option_rows())
        if (row.name == name) return &row;
    return nullptr;
}

// The options the module takes; the others are the command's own (where
// results go, what it prints).
bool module_option(std::string_view name) {
    for (const std::string_view n :
         {"paper", "size",     "percent",       "orientation", "shrink-only", "no-scale",
          "align", "margin",   "box",           "pages",       "plain",       "annotations",
          "drop",  "password", "password-file", "decrypt",     "strict",      "grid",
          "gap",   "frame",    "order",         "duplex",      "binding",     "signature"})
        if (n == name) return true;
    return false;
}

bool is_number(const py::handle& v) {
    return !py::isinstance<py::bool_>(v) &&
           (py::isinstance<py::int_>(v) || py::isinstance<py::float_>(v));
}

[[noreturn]] void refuse(const std::string& key, const py::handle& value, const std::string& why) {
    throw py::value_error(key + "=" + py::repr(value).cast<std::string>() + ": " + why);
}

// A length in points: a number, or a text with a unit as the command takes it.
double length_of(const std::string& key, const py::handle& whole, const py::handle& v) {
    if (is_number(v)) {
        const double d = v.cast<double>();
        if (!std::isfinite(d) || d < 0) refuse(key, whole, "a length is a number from 0");
        return d;
    }
    if (!py::isinstance<py::str>(v))
        throw py::type_error(key + ": a length is a number of points or a text such as '10mm'");
    auto parsed = cli::parse_length(v.cast<std::string>());
    if (auto* why = std::get_if<std::string>(&parsed)) refuse(key, whole, *why);
    return std::get<double>(parsed);
}

// A paper given as (width, height) in points.
cli::PaperBox box_of(const std::string& key, const py::handle& v) {
    const auto seq = py::reinterpret_borrow<py::sequence>(v);
    if (seq.size() != 2 || !is_number(seq[0]) || !is_number(seq[1]))
        throw py::type_error(key +
                             ": a size is a text such as '210x297mm' or (width, height) in "
                             "points");
    return {seq[0].cast<double>(), seq[1].cast<double>()};
}

void apply_row(Options& o, const std::string& key, const cli::OptionRow& row,
               const py::handle& value, const std::string& text) {
    if (auto why = row.apply(o, text)) refuse(key, value, *why);
}

// One keyword into the options, as its option would set them.
void apply_option(Options& o, unsigned command_bit, const std::string& key,
                  const py::handle& value) {
    std::string name = key;
    for (char& c : name)
        if (c == '_') c = '-';
    const cli::OptionRow* row = module_option(name) ? option_row(name) : nullptr;
    if (row == nullptr || (row->commands & command_bit) == 0)
        throw py::type_error("unexpected keyword argument '" + key + "'");
    if (row->value.empty()) {  // a flag
        if (!py::isinstance<py::bool_>(value))
            throw py::type_error(key + ": expected True or False");
        if (value.cast<bool>()) apply_row(o, key, *row, value, "");
        return;
    }
    const bool sequence = py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value);
    if ((name == "paper" || name == "size") && sequence) {
        (name == "paper" ? o.paper : o.size) = box_of(key, value);
        return;
    }
    if (name == "margin" && !py::isinstance<py::str>(value)) {
        if (is_number(value)) {
            const double m = length_of(key, value, value);
            for (double& side : o.job.scale.margin) side = m;
            return;
        }
        if (!sequence || py::len(value) != 4)
            throw py::type_error(key + ": one length or four (top, right, bottom, left)");
        const auto seq = py::reinterpret_borrow<py::sequence>(value);
        for (std::size_t i = 0; i < 4; ++i) o.job.scale.margin[i] = length_of(key, value, seq[i]);
        return;
    }
    if (name == "percent" && is_number(value)) {
        const double p = value.cast<double>();
        if (!(std::isfinite(p) && p > 0)) refuse(key, value, "a percentage greater than zero");
        o.percent = p;
        return;
    }
    if (name == "gap" && is_number(value)) {
        o.sheets.gap_pt = length_of(key, value, value);
        return;
    }
    if (name == "grid" && sequence) {
        const auto seq = py::reinterpret_borrow<py::sequence>(value);
        if (seq.size() != 2 || !py::isinstance<py::int_>(seq[0]) ||
            !py::isinstance<py::int_>(seq[1]))
            throw py::type_error(key + ": a grid is a text such as '2x1' or (columns, rows)");
        apply_row(o, key, *row, value,
                  py::str(seq[0]).cast<std::string>() + "x" + py::str(seq[1]).cast<std::string>());
        return;
    }
    if ((name == "pages" || name == "signature") && py::isinstance<py::int_>(value) &&
        !py::isinstance<py::bool_>(value)) {
        apply_row(o, key, *row, value, py::str(value).cast<std::string>());
        return;
    }
    if (name == "drop" && !py::isinstance<py::str>(value)) {
        std::string parts;
        for (const py::handle part : py::iter(value)) {
            if (!py::isinstance<py::str>(part)) throw py::type_error(key + ": expected names");
            parts += (parts.empty() ? "" : ",") + part.cast<std::string>();
        }
        if (parts.empty()) return;
        apply_row(o, key, *row, value, parts);
        return;
    }
    if (!py::isinstance<py::str>(value)) throw py::type_error(key + ": expected a text");
    apply_row(o, key, *row, value, value.cast<std::string>());
}

// The options of a command line that says what the keywords say, checked as
// the command checks them.
Options read_options(Command command, const py::dict& kwargs) {
    Options o;
    o.command = command;
    const unsigned bit = cli::command_bit(command);
    for (const auto& [k, v] : kwargs) {
        if (v.is_none()) continue;
        apply_option(o, bit, k.cast<std::string>(), v);
    }
    const JobOptions& j = o.job;
    if (command == Command::fit || command == Command::nup || command == Command::booklet) {
        if (command == Command::nup && !o.grid_given)
            throw py::value_error("nup needs grid (such as '2x1')");
        if (o.paper && o.size) throw py::value_error("paper and size exclude each other");
        if (!o.paper && !o.size)
            throw py::value_error(std::string(cli::command_name(command)) + " needs paper or size");
        if (j.scale.no_scale && j.scale.shrink_only)
            throw py::value_error("no_scale and shrink_only exclude each other");
    }
    if (command == Command::scale && !o.percent) throw py::value_error("scale needs percent");
    if (j.plain && (j.annotations || j.drop_outlines || j.drop_labels || j.drop_metadata ||
                    j.drop_attachments))
        throw py::value_error(
            "plain keeps nothing beside the pages; it excludes annotations and "
            "drop");
    return o;
}

// The input: a path (a str), or bytes of any buffer, copied before the job
// starts so that no Python object is touched without the GIL.
InputSource source_of(const py::handle& src, std::optional<std::string>& path) {
    if (py::isinstance<py::str>(src)) {
        path = src.cast<std::string>();
        return InputSource::path(*path);
    }
    const py::buffer_info info = py::reinterpret_borrow<py::buffer>(src).request();
    if (info.ndim > 1 && !info.strides.empty() &&
        info.strides.back() != static_cast<py::ssize_t>(info.itemsize))
        throw py::type_error("src: the buffer must be contiguous");
    const auto* data = static_cast<const std::uint8_t*>(info.ptr);
    const auto size = static_cast<std::size_t>(info.size * info.itemsize);
    return InputSource::memory(std::vector<std::uint8_t>(data, data + size), "<memory>");
}

// The errno behind a failure to read path, found again after the fact (the
// job read it on another thread): 0 when it opens now.
int read_errno(const std::string& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
    return 0;
}

// Signals go to the interpreter's thread, whose handler notes them.
void block_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGCHLD, SIGUSR1, SIGUSR2, SIGWINCH, SIGPIPE})
        sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Runs work on a thread of its own; the caller waits without the GIL, taking
// it back briefly to let the interpreter see a signal. On Ctrl-C, stop is set
// (the job then ends at its next step, writing nothing) and, once the job has
// ended, KeyboardInterrupt is raised.
template <class Result, class Work>
Result run_waiting(std::atomic<bool>& stop, Work work) {
    std::promise<Result> promise;
    std::future<Result> future = promise.get_future();
    bool signalled = false;
    {
        const py::gil_scoped_release unlocked;
        std::thread worker([&] {
            block_signals();
            try {
                promise.set_value(work());
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        });
        while (future.wait_for(kSignalPoll) != std::future_status::ready) {
            if (signalled) continue;
            const py::gil_scoped_acquire locked;
            // Only the main thread sees signals; elsewhere this is 0. The
            // exception it sets stays pending until it is raised below.
            if (PyErr_CheckSignals() != 0) {
                signalled = true;
                stop = true;
            }
        }
        worker.join();
    }
    if (signalled) throw py::error_already_set();
    return future.get();
}

struct RunOutcome {
    JobResult result;
    int write_errno = 0;
};

Command command_of(const std::string& command) {
    if (command == "fit") return Command::fit;
    if (command == "scale") return Command::scale;
    if (command == "nup") return Command::nup;
    if (command == "booklet") return Command::booklet;
    throw py::value_error("command: fit, scale, nup or booklet");
}

// The job the keywords ask for, refused (ValueError, TypeError) before any
// work when the command would refuse its options.
JobOptions checked_job(const std::string& command, const py::dict& kwargs) {
    const JobOptions job = cli::job_of(read_options(command_of(command), kwargs));
    if (const Failure f = check_job(job)) throw py::value_error(f.words);
    return job;
}

py::object run(const std::string& command, const py::handle& src, const py::handle& dst,
               const py::dict& kwargs) {
    JobOptions job = checked_job(command, kwargs);
    std::atomic<bool> stop{false};
    job.stop = &stop;
    std::optional<std::string> in_path;
    InputSource input = source_of(src, in_path);
    const JobOutput output =
        dst.is_none() ? JobOutput::memory() : JobOutput::path(dst.cast<std::string>());
    RunOutcome done = run_waiting<RunOutcome>(stop, [&] {
        RunOutcome out;
        out.result = run_job(job, std::move(input), output);
        if (out.result.failure.kind == ErrorKind::cannot_write)
            out.write_errno = last_write_errno();
        return out;
    });
    const Failure& f = done.result.failure;
    if (f) {
        int err = 0;
        if (f.kind == ErrorKind::cannot_read && in_path) err = read_errno(*in_path);
        if (f.kind == ErrorKind::cannot_write) err = done.write_errno;
        return failure_tuple(f, err);
    }
    return job_report_dict(done.result.report, job.plain);
}

// The page report: one page (1-based), or every page.
py::object pages(const py::handle& src, std::optional<long long> page, bool full,
                 const py::dict& kwargs) {
    Options o = read_options(Command::info, kwargs);
    PageReportRequest request;
    request.load = o.job.load;
    request.strict = o.job.strict;
    request.full = full;
    if (page) {
        if (*page < 1 || *page > 1'000'000'000) throw py::value_error("page: a number from 1");
        request.single_page = static_cast<int>(*page);
    }
    std::optional<std::string> in_path;
    InputSource input = source_of(src, in_path);
    std::atomic<bool> stop{false};
    const PageReport report =
        run_waiting<PageReport>(stop, [&] { return report_pages(std::move(input), request); });
    if (report.failure) {
        const int err =
            report.failure.kind == ErrorKind::cannot_read && in_path ? read_errno(*in_path) : 0;
        return failure_tuple(report.failure, err);
    }
    return page_report_dict(report, full);
}

}  // namespace

void add_job(py::module_& m) {
    m.def("run", &run, py::arg("command"), py::arg("src"), py::arg("dst"), py::arg("options"),
          "Runs a fit, a scale, an n-up or a booklet: src a path (str) or a buffer, dst a path "
          "(str) or None for "
          "the bytes in the result. A dict of the report, or a failure (kind, words, errno).");
    m.def(
        "check",
        [](const std::string& command, const py::dict& options) {
            (void)checked_job(command, options);
        },
        py::arg("command"), py::arg("options"),
        "Raises ValueError or TypeError when the options of a job are refused.");
    m.def("pages", &pages, py::arg("src"), py::arg("page"), py::arg("full"), py::arg("options"),
          "The page report of src: one page (1-based) or every page, with full every fact. A "
          "dict, or a failure (kind, words, errno).");
}

}  // namespace vellix::python
