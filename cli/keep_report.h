// --report: one JSON line per input ("type":"file") telling what the output
// kept of it, what it left out and why, and the sizes; a failed or skipped
// input has the --json lines' error or skipped line.
#pragma once

#include <cstdint>
#include <string>

#include "job/job.h"

namespace vellix::cli {

struct ReportFacts {
    std::string input, output;
    std::size_t pages = 0;
    std::uint64_t input_bytes = 0, output_bytes = 0;
    bool pages_picked = false;  // --pages
    JobEncryption encryption;   // an empty method for a plain input
    std::string note;           // the job's warning ("--no-scale cuts off ..."), if any
};

std::string report_line(const ReportFacts& f, const KeepReport& k, bool plain);

}  // namespace vellix::cli
