// The 2-D affine matrix of PDF geometry, [a b c d e f] as cm writes it: a
// point (x, y) maps to (a x + c y + e, b x + d y + f). Page placement,
// annotation geometry and destinations are all mapped through it.
#pragma once

#include <algorithm>
#include <cmath>

namespace vellix {

struct Point {
    double x = 0, y = 0;
};

// A rectangle with x0 <= x1 and y0 <= y1 once normalised.
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static constexpr Matrix translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static constexpr Matrix scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

    bool operator==(const Matrix&) const = default;
};

// first, then second: mapping through the result is mapping through first
// and then through second (first x second in the row-vector notation of cm).
constexpr Matrix concat(const Matrix& first, const Matrix& second) {
    return {first.a * second.a + first.b * second.c,
            first.a * second.b + first.b * second.d,
            first.c * second.a + first.d * second.c,
            first.c * second.b + first.d * second.d,
            first.e * second.a + first.f * second.c + second.e,
            first.e * second.b + first.f * second.d + second.f};
}

// The inverse of m, which must be invertible (a turn, a scale other than
// zero). Zeros come out positive, so that they print as "0".
constexpr Matrix inverted(const Matrix& m) {
    const double det = m.a * m.d - m.b * m.c;
    const auto z = [](double v) { return v + 0.0; };
    return {z(m.d / det),
            z(-m.b / det),
            z(-m.c / det),
            z(m.a / det),
            z((m.c * m.f - m.d * m.e) / det),
            z((m.b * m.e - m.a * m.f) / det)};
}

constexpr Point map_point(const Matrix& m, Point p) {
    return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

// The smallest upright rectangle holding the four mapped corners of r.
inline Rect map_rect(const Matrix& m, const Rect& r) {
    const Point q[4] = {map_point(m, {r.x0, r.y0}), map_point(m, {r.x1, r.y0}),
                        map_point(m, {r.x0, r.y1}), map_point(m, {r.x1, r.y1})};
    Rect out{q[0].x, q[0].y, q[0].x, q[0].y};
    for (const Point& p : q) {
        out.x0 = std::min(out.x0, p.x);
        out.y0 = std::min(out.y0, p.y);
        out.x1 = std::max(out.x1, p.x);
        out.y1 = std::max(out.y1, p.y);
    }
    return out;
}

// r with its corners ordered, as /Rect may list any two opposite corners.
constexpr Rect normalised(const Rect& r) {
    return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

// Whether the matrix turns by a quarter (90 or 270 degrees): x maps onto y.
constexpr bool quarter_turned(const Matrix& m) {
    return m.a == 0 && m.d == 0 && m.b != 0 && m.c != 0;
}

}  // namespace vellix
