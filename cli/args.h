// Turning argv into Options: GNU-style long and short options anywhere among
// the inputs, --opt=value or --opt value, and "--" to end the options.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace vellix::cli {

struct ParsedArgs {
    enum class Kind { run, help, version, usage_error };
    Kind kind = Kind::usage_error;
    Options options;
    std::string error;  // for usage_error: the message, without the "vellix: " prefix
};

ParsedArgs parse_args(const std::vector<std::string>& args);

}  // namespace vellix::cli
