// One job: one input made into one output as the options say, with a typed
// result: the report of what was done, or the failure (its kind and words).
// The command runs one job per input (several at once, on worker threads).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "job/job_input.h"
#include "job/job_options.h"
#include "write/keep_report.h"

namespace vellix {

// Where the output goes: a file by its path (replaced only when the new file
// is complete), an open file descriptor (standard output, a pipe), or the
// result's bytes.
struct JobOutput {
    struct Path {
        std::string path;
    };
    struct Descriptor {
        int fd = -1;  // not closed
    };
    struct Memory {};
    std::variant<Path, Descriptor, Memory> to;
    std::string name;  // how messages name it ("standard output")
    // Called in the step that makes a file output visible (see write_file_atomic).
    std::function<void()> committed;

    static JobOutput path(std::string p, std::function<void()> committed = {}) {
        std::string shown = p;
        return {Path{std::move(p)}, std::move(shown), std::move(committed)};
    }
    static JobOutput descriptor(int fd, std::string name) {
        return {Descriptor{fd}, std::move(name), {}};
    }
    static JobOutput memory() { return {Memory{}, "memory", {}}; }
};

// An encrypted input's protection and what became of it.
struct JobEncryption {
    std::string method;       // "AES-256 (R6)"
    std::string permissions;  // what /P allows: "print, copy, ..." or "none"
    bool decrypted = false;   // the output is not encrypted
};

struct JobTimings {
    std::chrono::steady_clock::duration load{}, build{}, write{};
};

// Where a page went on the sheets of a nup or booklet: the input's page, the
// sheet and the cell there, each counted from 1.
struct SheetPlaced {
    std::size_t page = 0, sheet = 0, cell = 0;
};

struct JobReport {
    std::size_t pages = 0;
    std::size_t sheets = 0;           // nup and booklet: the sheets written
    std::vector<SheetPlaced> placed;  // nup and booklet: per page, in the output's order
    std::uint64_t input_bytes = 0, output_bytes = 0;
    double scale_min = 0, scale_max = 0;  // with measure_scales
    KeepReport kept;                      // kept and dropped parts, repairs
    std::optional<JobEncryption> encryption;
    // A warning for the file's line: "--no-scale cuts off pages 1, 3 (larger
    // than the paper)" when pages kept at their size do not fit; else empty.
    std::string note;
    JobTimings timings;
    std::vector<std::uint8_t> bytes;  // the output, for a memory output
};

struct JobResult {
    Failure failure;  // none on success
    JobReport report;
};

// The failure of a file that needed repairs when the job is strict, naming
// them; none when there were none.
Failure strict_failure(const std::vector<std::string>& repairs);

// Whether the options can be done for any input at all; a usage failure
// ("the margins leave no room on the paper") if not.
Failure check_job(const JobOptions& options);

JobResult run_job(const JobOptions& options, InputSource input, const JobOutput& output);

// Where each page of a fit would go, without writing anything.
struct PagePlan {
    double scale = 1;
    std::int64_t rotation = 0;  // effective, 0..359
    double tx = 0, ty = 0;      // the offset of the placed page, in points
    double paper_w = 0, paper_h = 0;
    // Where the page's box lands on the paper, as shown: its lower left
    // corner and its sides, in points.
    double placed_x = 0, placed_y = 0, placed_w = 0, placed_h = 0;
    std::size_t input_page = 0;  // 0-based, in the input
    SheetPlaced placed;          // nup and booklet
};
struct JobPlan {
    Failure failure;
    std::vector<PagePlan> pages;
    std::size_t sheets = 0;  // nup and booklet
};
JobPlan plan_job(const JobOptions& options, InputSource input);

// For a process that is being interrupted: every job's output being written
// is removed (outputs already made stay), and every later write fails as
// interrupted.
void stop_all_jobs() noexcept;

}  // namespace vellix
