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

Matrix turn_matrix(const PageInfo& info, std::int64_t rotation) {
    Matrix m = rotation_matrix(rotation);
    switch (rotation) {
        case 90:
            m.f = info.width;
            break;
        case 180:
            m.e = info.width;
            m.f = info.height;
            break;
        case 270:
            m.e = info.height;
            break;
        default:
            break;
    }
    return m;
}

std::string matrix_text(const Matrix& m) {
    return fmt_f(m.a) + " " + fmt_f(m.b) + " " + fmt_f(m.c) + " " + fmt_f(m.d) + " " + fmt_f(m.e) +
           " " + fmt_f(m.f);
}

Matrix placement_matrix(const PageInfo& info, const PagePlacement& placed) {
    // The form's turn as its /Matrix prints it (form_matrix).
    Matrix form = turn_matrix(info, placed.rotation);
    form.e = as_printed(form.e);
    form.f = as_printed(form.f);
    const double s = as_printed(placed.scale, placed.fine);
    const Matrix draw{
        s, 0, 0, s, as_printed(placed.tx, placed.fine), as_printed(placed.ty, placed.fine)};
    return concat(form, draw);
}

}  // namespace vellix
