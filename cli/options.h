// What one run of the command was asked to do, as parsed from its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "job/job_options.h"
#include "units.h"

namespace vellix::cli {

enum class Command { fit, scale, size, info, nup, booklet };

struct Options {
    Command command = Command::fit;

    // What the pages become: the job's target is made of these.
    std::optional<PaperBox> paper;  // fit --paper
    std::optional<PaperBox> size;   // fit --size
    std::optional<double> percent;  // scale --percent
    bool dry_run = false;           // fit --dry-run: print the plan, write nothing
    // nup and booklet: the grid (--grid), the gap, frames, order, and how a
    // booklet is printed and bound.
    SheetOptions sheets;
    bool grid_given = false;

    // What each input's job is asked beside its target: --pages, the page
    // policy, --plain, --annotations, --drop, --password, --password-file,
    // --decrypt.
    JobOptions job;
    std::optional<std::string> report;  // --report FILE; "-" is standard output

    // Which pages size reports.
    std::optional<int> page;  // --page
    bool all_pages = false;   // --all

    // Where results go.
    std::optional<std::string> out;     // -o; "-" is standard output
    std::optional<std::string> outdir;  // --outdir
    std::optional<std::string> suffix;  // --suffix: NAME-SUFFIX.pdf beside the input
    bool skip_existing = false;

    // What is told.
    bool json = false;
    bool verbose = false;
    bool quiet = false;
    int jobs = 0;  // -j; 0 means one per processor

    std::vector<std::string> inputs;        // "-" is standard input
    std::optional<std::string> files_from;  // --files-from: more inputs, listed in a file
    bool null_separated = false;            // --null: that list is NUL-separated
    // Per input, the folder given as an input that it was found in; empty
    // for an input named itself.
    std::vector<std::string> input_folders;
};

}  // namespace vellix::cli
