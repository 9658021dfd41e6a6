// --report: one JSON line per input telling what the output kept of it, what
// it left out and why, and the sizes.
#pragma once

#include <cstdint>
#include <string>

#include "options.h"
#include "write/keep_report.h"

namespace vellix::cli {

// The writer's options for one input: the command's keep-everything default
// and compact output, then --annotations and --drop; with --plain the calls'
// output (page policy only).
ScaleOptions writer_options(const Options& o, KeepReport* report);

struct ReportFacts {
    std::string input, output;
    std::size_t pages = 0;
    std::uint64_t input_bytes = 0, output_bytes = 0;
};

std::string report_line(const ReportFacts& f, const KeepReport& k, bool plain);
std::string report_error_line(const std::string& input, const std::string& error);

}  // namespace vellix::cli
