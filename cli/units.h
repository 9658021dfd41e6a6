// Reading the numbers and sizes given on the command line, without the locale:
// a user with a decimal comma still writes 8.5x11in.
#pragma once

#include <optional>
#include <string_view>

#include "options.h"

namespace vellix::cli {

// a4, letter, a3, a5 or legal (any case) as the vellix_to_size code.
std::optional<int> parse_paper(std::string_view s);

// "WxH" with an optional unit (pt, mm, in) after either number; a number
// without a unit takes the other's, and points when neither has one.
std::optional<Box> parse_box(std::string_view s);

// A percentage greater than zero, with or without a trailing '%'.
std::optional<float> parse_percent(std::string_view s);

// A whole number from lo to hi, nothing else around it.
std::optional<int> parse_int(std::string_view s, int lo, int hi);

}  // namespace vellix::cli
