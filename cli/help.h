// The --help text.
#pragma once

namespace vellix::cli {

extern const char* const kHelpText;

}  // namespace vellix::cli
