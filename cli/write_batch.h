// The batch that fit and scale share: for each input, load it once, keep the
// asked pages, build the new file and write it (or standard output), with
// --skip-existing, --json, --verbose, the progress bar, the summary and clean
// interrupts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "load/doc.h"
#include "options.h"
#include "write/placement.h"

namespace vellix::cli {

// What a command makes of one loaded document: its target, or the reason the
// file cannot be done.
struct TargetChoice {
    ScaleTarget target;
    std::string error;
    std::string note = {};  // a warning told with the file's --verbose line
};
using ChooseTarget = std::function<TargetChoice(const PdfDoc& doc)>;

int run_writing(const Options& o, const ChooseTarget& choose);

// Keeps the pages --pages names, in its order. Empty on success, else why
// the range does not fit the document.
std::string keep_pages(const Options& o, PdfDoc& doc);

// The placement of every page of doc, as the writer will make it; nothing
// for a page that cannot be placed.
std::vector<std::optional<PagePlacement>> plan_pages(const PdfDoc& doc, const ScaleTarget& target,
                                                     const ScaleOptions& options);

}  // namespace vellix::cli
