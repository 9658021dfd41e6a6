// Small classifiers of one object's dictionary, shared by the page-tree walk,
// the page-size report and the writer.
#pragma once

#include <cstdint>
#include <optional>

#include "load/doc.h"

namespace vellix {

enum class ObjType : int { Other = 0, Page = 1, Pages = 2 };

// Whether the object is a page (/Type /Page), a /Pages node, or neither,
// judged from its dictionary range.
ObjType obj_type(const PdfDoc& doc, const ObjEntry& e);

// The object's own rotation, from the integer after the first /Rotate name of
// its dictionary range, as a clockwise turn in 0..359 (-90 and 630 are 270);
// nothing when there is no such integer, or when it is negative and not a
// multiple of 90 (a value no viewer reads as a turn).
std::optional<std::int64_t> obj_rotate_own(const PdfDoc& doc, const ObjEntry& e);

}  // namespace vellix
