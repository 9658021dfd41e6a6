// An input of the command as a job's source: "-" is standard input.
#pragma once

#include <unistd.h>

#include <string>

#include "job/job_input.h"
#include "report.h"

namespace vellix::cli {

inline InputSource input_source(const std::string& name) {
    if (name == "-") return InputSource::descriptor(STDIN_FILENO, shown_name(name));
    return InputSource::path(name);
}

}  // namespace vellix::cli
