// The batch that fit and scale share: one job per input, run on worker
// threads, with --skip-existing, --json, --verbose, --report, the progress
// bar, the summary and clean interrupts.
#pragma once

#include "job/job_options.h"
#include "options.h"

namespace vellix::cli {

// Runs job (o.job with its target) on every input of o.
int run_writing(const Options& o, const JobOptions& job);

}  // namespace vellix::cli
