// What a page's content leaves open at its end, so that operators appended
// after it start from the state the content started with.
#pragma once

#include <optional>
#include <string>

#include "lex/bytes.h"

namespace vellix {

// "ET\n" when a text object is still open, then one "Q\n" for each graphics
// state saved and not restored; "" for balanced content. Nothing when the
// content ends inside a string, an array, a dictionary or inline image data:
// whatever follows would be read as part of it.
std::optional<std::string> closing_operators(Bytes content);

}  // namespace vellix
