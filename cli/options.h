// What one run of the command was asked to do, as parsed from its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "load/load_options.h"
#include "units.h"
#include "write/scale_options.h"

namespace vellix::cli {

enum class Command { fit, scale, size, info };

// The command writes compact files (content kept as stored, object streams)
// unless asked for the library calls' own output.
inline ScaleOptions compact_by_default() {
    ScaleOptions s;
    s.compact = true;
    return s;
}

struct Options {
    Command command = Command::fit;

    // What the pages become.
    std::optional<PaperBox> paper;              // fit --paper
    std::optional<PaperBox> size;               // fit --size
    std::optional<double> percent;              // scale --percent
    ScaleOptions scale = compact_by_default();  // page policy and what else the writer is asked
    std::optional<PageRange> pages;             // --pages: only these pages, in this order
    bool dry_run = false;                       // fit --dry-run: print the plan, write nothing

    // What else of the document is kept (by default all a reader had).
    bool plain = false;                         // --plain: only the pages, as the calls write
    std::optional<AnnotationMode> annotations;  // --annotations (default live)
    bool drop_outlines = false, drop_labels = false, drop_metadata = false,
         drop_attachments = false;      // --drop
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
    bool strict = false;  // --strict: a file that needed repairs fails
    int jobs = 0;         // -j; 0 means one per processor

    // Encrypted inputs are opened (the calls refuse them): --password and
    // --password-file set the password; --decrypt is scale.decrypt_output.
    // Damaged page trees are read as other readers read them, each repair
    // told in the report (--strict fails instead).
    LoadOptions load{.decrypt = true, .password = std::nullopt, .repair_page_tree = true};

    std::vector<std::string> inputs;        // "-" is standard input
    std::optional<std::string> files_from;  // --files-from: more inputs, listed in a file
    bool null_separated = false;            // --null: that list is NUL-separated
    // Per input, the folder given as an input that it was found in; empty
    // for an input named itself.
    std::vector<std::string> input_folders;
};

}  // namespace vellix::cli
