// The three commands, each run over all inputs of a parsed command line.
#pragma once

#include "options.h"

namespace vellix::cli {

// Exit statuses of the command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // at least one file failed
inline constexpr int kExitUsage = 2;

// fit and scale.
int run_scaling(const Options& o);

// size.
int run_size(const Options& o);

}  // namespace vellix::cli
