// Small classifiers of one object's dictionary, shared by the page-tree walk,
// the page-size report and the writer.
#pragma once

#include <cstdint>

#include "load/doc.h"

namespace vellix {

enum class ObjType : int { Other = 0, Page = 1, Pages = 2 };

// Whether the object is a page (/Type /Page), a /Pages node, or neither,
// judged from its dictionary range.
ObjType obj_type(const PdfDoc& doc, const ObjEntry& e);

// The integer after the first /Rotate name of the object's dictionary range
// when it is 0 or more (not normalised: 450 stays 450), else -1.
std::int64_t obj_rotate_own(const PdfDoc& doc, const ObjEntry& e);

}  // namespace vellix
