// Near misses: how far a typed word is from a known one, for "did you mean".
#pragma once

#include <cstddef>
#include <string_view>

namespace vellix::cli {

// Edits (insert, delete, replace, swap of neighbours) from a to b.
std::size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace vellix::cli
