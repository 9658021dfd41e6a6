// Turning argv into Options: GNU-style long and short options anywhere among
// the inputs, --opt=value or --opt value, "--" to end the options, and @FILE
// for arguments read from a file. "--paper help" asks for the paper list, "--completion SHELL" for
// a shell's completion script.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "options.h"

namespace vellix::cli {

struct ParsedArgs {
    enum class Kind { run, help, version, usage_error, paper_list, completion };
    Kind kind = Kind::usage_error;
    Options options;
    std::optional<Command> help_of;  // for help: the command whose help is asked
    std::string error;               // for usage_error: the message, without the "vellix: " prefix
    std::string text;                // for completion: the script
};

ParsedArgs parse_args(const std::vector<std::string>& args);

}  // namespace vellix::cli
