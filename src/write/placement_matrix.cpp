// Page placement as a matrix, built from the same numbers as the form's
// /Matrix and the operator that draws it.
#include "write/placement_matrix.h"

#include <charconv>
#include <string>

#include "base/format_number.h"

namespace vellix {
namespace {

// v as the output prints it: the page is drawn with the printed numbers, and
// what lies on it must line up with the drawing, not with the exact values.
double as_printed(double v, bool fine = false) {
    const std::string text = placement_number(v, fine);
    double out = v;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

}  // namespace

Matrix rotation_matrix(std::int64_t rotation) {
    switch (rotation) {
        case 90:
            return {0, -1, 1, 0, 0, 0};
        case 180:
            return {-1, 0, 0, -1, 0, 0};
        case 270:
            return {0, 1, -1, 0, 0, 0};
        default:
            return {};
    }
}

Matrix placement_matrix(const PageInfo& info, const PagePlacement& placed) {
    // As form_matrix: the turned page's box is moved back into the first
    // quadrant by the page's width or height.
    Matrix form = rotation_matrix(placed.rotation);
    switch (placed.rotation) {
        case 90:
            form.f = as_printed(info.width);
            break;
        case 180:
            form.e = as_printed(info.width);
            form.f = as_printed(info.height);
            break;
        case 270:
            form.e = as_printed(info.height);
            break;
        default:
            break;
    }
    const double s = as_printed(placed.scale, placed.fine);
    const Matrix draw{
        s, 0, 0, s, as_printed(placed.tx, placed.fine), as_printed(placed.ty, placed.fine)};
    return concat(form, draw);
}

}  // namespace vellix
