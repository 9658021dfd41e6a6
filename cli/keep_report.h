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

// An encrypted input's protection and what became of it; empty method for a
// plain input.
struct Encryption {
    std::string method;       // "AES-256 (R6)"
    std::string permissions;  // what /P allows: "print, copy, ..." or "none"
    bool decrypted = false;   // --decrypt: the output is not encrypted
};

struct ReportFacts {
    std::string input, output;
    std::size_t pages = 0;
    std::uint64_t input_bytes = 0, output_bytes = 0;
    bool pages_picked = false;  // --pages
    Encryption encryption;
};

std::string report_line(const ReportFacts& f, const KeepReport& k, bool plain);
std::string report_error_line(const std::string& input, const std::string& error);

}  // namespace vellix::cli
