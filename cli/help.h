// The --help texts: the whole command's, and one per command, with the
// option lines drawn from the option table.
#pragma once

#include <optional>
#include <string>

#include "options.h"

namespace vellix::cli {

std::string help_text(std::optional<Command> command);

}  // namespace vellix::cli
