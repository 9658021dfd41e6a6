// The commands, each run over all inputs of a parsed command line.
#pragma once

#include "options.h"

namespace vellix::cli {

// Exit statuses of the command (an interrupt exits with 128 + its signal).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // at least one file failed
inline constexpr int kExitUsage = 2;

int run_fit(const Options& o);
int run_scale(const Options& o);
int run_size(const Options& o);
int run_info(const Options& o);

}  // namespace vellix::cli
