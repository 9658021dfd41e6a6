// What the command tells its user on standard error, formatted in one place:
// "vellix: FILE: reason" per failed file (the file named once, the system's
// reason where there is one, the library's words for a user), a closing
// summary, and usage errors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json_lines.h"

namespace vellix::cli {

// "vellix: FILE: REASON".
std::string failure_line(std::string_view file, std::string_view reason);

// "REASON: strerror(err)", e.g. "cannot open: No such file or directory".
std::string with_system_reason(std::string_view reason, int err);

// "vellix: 12 files done, 1 failed, 3.42 s"; "..., 1 failed, 2 skipped, 3
// repaired, ..." when files were skipped or needed repairs.
std::string summary_line(const BatchTotals& totals, double seconds);

// "vellix: MESSAGE" and the hint to --help.
void print_usage_error(const std::string& message);

// How an input is named in messages: "-" is standard input.
std::string shown_name(std::string_view file);

}  // namespace vellix::cli
