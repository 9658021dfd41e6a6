// JSON text for the size command's lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellix::cli {

// s as a JSON string with its quotes. File names on Linux are bytes, not
// necessarily UTF-8: each invalid stretch becomes one U+FFFD, so the line
// stays valid JSON for every parser.
std::string json_quote(std::string_view s);

// The library's report object with a "file" member put first:
// {"width_pt":...} becomes {"file":"a.pdf","width_pt":...}. Nothing when the
// report is not an object.
std::optional<std::string> report_with_file(std::string_view file, std::string_view report);

}  // namespace vellix::cli
