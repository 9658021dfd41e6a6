// The commands, each run over all inputs of a parsed command line.
#pragma once

#include "base/error.h"
#include "options.h"

namespace vellix::cli {

// Exit statuses of the command (an interrupt exits with 128 + its signal).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // at least one file failed
inline constexpr int kExitUsage = 2;

// The exit status of a command stopped by a failure of this kind before any
// file was done. A file that fails in a batch makes the status kExitFailed,
// whatever its kind; an interrupt exits with 128 + its signal.
constexpr int exit_status(ErrorKind kind) {
    return kind == ErrorKind::usage ? kExitUsage : kExitFailed;
}

// Sheets (nup, booklet) whose every failed file failed for the options
// (a signature larger than the document) end as a usage error does.
inline int sheets_status(const JobOptions& job, int status, std::size_t failed,
                         std::size_t misused) {
    const bool sheets =
        job.target.kind == JobTarget::Kind::nup || job.target.kind == JobTarget::Kind::booklet;
    return sheets && failed > 0 && misused == failed ? kExitUsage : status;
}

int run_fit(const Options& o);  // fit, nup and booklet
int run_scale(const Options& o);
int run_size(const Options& o);
int run_info(const Options& o);

}  // namespace vellix::cli
