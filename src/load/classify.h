// Small classifiers of one object's dictionary, shared by the page-tree walk,
// the page-size report and the writer. Each reads the dictionary's own
// entries only: a /Type or /Rotate nested in another entry is not the
// object's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lex/span.h"
#include "load/doc.h"

namespace vellix {

enum class ObjType : int { Other = 0, Page = 1, Pages = 2 };

// What a /Type value's text says: a page for a name that starts with "Page"
// and goes on with no letter or digit (/Page-x too), a /Pages node for the
// same after "Pages", else neither.
ObjType type_of_value(std::string_view type_value);

// The same for the object's dictionary range.
ObjType obj_type(const PdfDoc& doc, const ObjEntry& e);

// The turn a /Rotate value gives, from the integer it starts with, clockwise
// in 0..359 (-90 and 630 are 270); nothing when there is no such integer, or
// when it is negative and not a multiple of 90 (a value no viewer reads as a
// turn).
std::optional<std::int64_t> turn_of_value(const TextSpan& rotate_value);

// The object's own rotation, from the /Rotate of its dictionary range.
std::optional<std::int64_t> obj_rotate_own(const PdfDoc& doc, const ObjEntry& e);

}  // namespace vellix
