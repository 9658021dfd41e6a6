// JSON strings for the command's lines (json_lines.h builds the lines).
#pragma once

#include <string>
#include <string_view>

namespace vellix::cli {

// s as a JSON string with its quotes. File names on Linux are bytes, not
// necessarily UTF-8: each invalid stretch becomes one U+FFFD, so the line
// stays valid JSON for every parser.
std::string json_quote(std::string_view s);

}  // namespace vellix::cli
