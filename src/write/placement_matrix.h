// The placement of an input page as one matrix: what takes a point of the
// input page's user space to the same point on its new page.
#pragma once

#include <cstdint>
#include <string>

#include "base/matrix.h"
#include "load/doc.h"
#include "write/placement.h"

namespace vellix {

// The form's /Matrix (the page's rotation) followed by the operator that
// draws the form (scale and translation), as the output writes them.
Matrix placement_matrix(const PageInfo& info, const PagePlacement& placed);

// The form's own turn by rotation (90, 180 or 270; the identity for any
// other): the turned page's box moved back into the first quadrant by the
// page's width or height.
Matrix turn_matrix(const PageInfo& info, std::int64_t rotation);

// "a b c d e f", each as the library prints numbers (fmt_f).
std::string matrix_text(const Matrix& m);

// The rotation part of placement_matrix alone, with no translation: what an
// appearance drawn into a mapped rectangle needs to stay turned with its page.
Matrix rotation_matrix(std::int64_t rotation);

}  // namespace vellix
