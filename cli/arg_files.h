// @FILE arguments: the words of FILE in place of the argument, for command
// lines too long for the shell or kept for re-runs.
#pragma once

#include <string>
#include <vector>

namespace vellix::cli {

struct ExpandedArgs {
    std::vector<std::string> args;
    std::string error;  // set when a file cannot be read or nests too deep
};

// Each argument "@FILE" before a "--" becomes the words of FILE: separated by
// white space, with '...' and "..." quoting and \ escaping the next byte. A
// file may name further @FILEs, to a small depth.
ExpandedArgs expand_arg_files(const std::vector<std::string>& args);

}  // namespace vellix::cli
