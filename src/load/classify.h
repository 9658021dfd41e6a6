// Small classifiers of one object's dictionary, shared by the page-tree walk,
// the page-size report and the writer. Each reads the dictionary's own
// entries only: a /Type or /Rotate nested in another entry is not the
// object's.
#pragma once

#include <cstdint>
#include <optional>

#include "lex/value.h"
#include "load/doc.h"

namespace vellix {

enum class ObjType : int { Other = 0, Page = 1, Pages = 2 };

// Whether the dictionary is a page (its /Type a name that starts with "Page"
// and goes on with no letter or digit, as /Page-x does), a /Pages node (the
// same after "Pages"), or neither.
ObjType dict_type(const ValueView& dict);

// The same for the object's dictionary range.
ObjType obj_type(const PdfDoc& doc, const ObjEntry& e);

// The dictionary's own rotation, from the integer its /Rotate value starts
// with, as a clockwise turn in 0..359 (-90 and 630 are 270); nothing when
// there is no such integer, or when it is negative and not a multiple of 90
// (a value no viewer reads as a turn).
std::optional<std::int64_t> dict_rotate(const ValueView& dict);

// The same for the object's dictionary range.
std::optional<std::int64_t> obj_rotate_own(const PdfDoc& doc, const ObjEntry& e);

}  // namespace vellix
