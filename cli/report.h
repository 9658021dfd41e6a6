// What the command tells its user on standard error, formatted in one place:
// "vellix: FILE: reason" per failed file (the file named once, the system's
// reason where there is one, the library's words for a user), a closing
// summary, and usage errors.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellix::cli {

// "vellix: FILE: REASON".
std::string failure_line(std::string_view file, std::string_view reason);

// "REASON: strerror(err)", e.g. "cannot open: No such file or directory".
std::string with_system_reason(std::string_view reason, int err);

// "vellix: 12 files done, 1 failed, 3.42 s"; "..., 1 failed, 2 repaired, ..."
// when files needed repairs.
std::string summary_line(std::size_t done, std::size_t failed,
                         std::chrono::steady_clock::duration took, std::size_t repaired = 0);

class Progress;

// The end of every batch: the bar taken off the screen, the summary line for
// more than one file (unless quiet), and the exit status.
int finish_batch(Progress& bar, bool quiet, std::size_t files, std::size_t failed,
                 std::chrono::steady_clock::time_point start, std::size_t repaired = 0);

// "vellix: MESSAGE" and the hint to --help.
void print_usage_error(const std::string& message);

// How an input is named in messages: "-" is standard input.
std::string shown_name(std::string_view file);

}  // namespace vellix::cli
