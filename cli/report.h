// What a batch tells its user on standard error: one line per failed file and,
// for more than one file, a closing summary.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace vellix::cli {

// "vellix: FILE: MESSAGE".
std::string failure_line(const std::string& file, const std::string& message);

// "vellix: 12 files done, 1 failed, 3.42 s".
std::string summary_line(std::size_t done, std::size_t failed,
                         std::chrono::steady_clock::duration took);

// "vellix: MESSAGE" and the hint to --help.
void print_usage_error(const std::string& message);

}  // namespace vellix::cli
