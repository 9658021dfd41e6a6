// Shell completion scripts (bash, zsh, fish), made from the option table, so
// they offer exactly the options and values the parser takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellix::cli {

// The script for shell, or nothing for a shell it does not know.
std::optional<std::string> completion_script(std::string_view shell);

}  // namespace vellix::cli
