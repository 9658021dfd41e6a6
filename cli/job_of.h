// The job one command line asks for each input: its options with the target
// made from the paper, the size or the percentage, and the sheets' layout.
// The Python module builds its jobs with the same call.
#pragma once

#include "job/job_options.h"
#include "options.h"

namespace vellix::cli {

// o is a checked command line of fit, scale, nup or booklet.
JobOptions job_of(const Options& o);

}  // namespace vellix::cli
