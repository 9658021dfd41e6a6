// The affine matrix: concatenation order, points and rectangles
// mapped, against values worked out by hand.
#include "base/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vellix::Matrix;
using vellix::Point;
using vellix::Rect;

void expect_near(const Matrix& got, const Matrix& want, const char* name) {
    const double g[] = {got.a, got.b, got.c, got.d, got.e, got.f};
    const double w[] = {want.a, want.b, want.c, want.d, want.e, want.f};
    // The entries are compared one by one with a small tolerance, so a failure names the entry
    // that is off.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], w[i], 1e-12) << name << " entry " << i;
}

TEST(Matrix, ConcatAppliesFirstThenSecond) {
    const Matrix turn{0, 1, -1, 0, 0, 0};  // 90 degrees counter-clockwise
    const Matrix move = Matrix::translate(10, 20);
    const Matrix twice = Matrix::scale(2, 2);
    struct Case {
        const char* name;
        Matrix m;
        Point in, out;
    };
    // Each pair of matrices is tried in both orders, so swapped arguments cannot pass. The turn
    // takes (1, 0) to (0, 1) and the move then gives (10, 21); moving first gives (11, 20), which
    // the turn takes to (-20, 11).
    const Case cases[] = {
        {"turn then move", concat(turn, move), {1, 0}, {10, 21}},
        {"move then turn", concat(move, turn), {1, 0}, {-20, 11}},
        {"scale then move", concat(twice, move), {3, 4}, {16, 28}},
        {"move then scale", concat(move, twice), {3, 4}, {26, 48}},
        {"identity", Matrix{}, {-7.5, 3.25}, {-7.5, 3.25}},
    };
    for (const Case& c : cases) {
        const Point p = map_point(c.m, c.in);
        EXPECT_DOUBLE_EQ(p.x, c.out.x) << c.name;
        EXPECT_DOUBLE_EQ(p.y, c.out.y) << c.name;
    }
    // Associative, as a chain of cm operators is.
    const Matrix shear{1, 0.5, 0.25, 1, 3, -2};
    expect_near(concat(concat(turn, shear), move), concat(turn, concat(shear, move)), "assoc");
}

TEST(Matrix, RectangleMapsToItsBoundingBox) {
    struct Case {
        const char* name;
        Matrix m;
        Rect in, out;
    };
    // All four corners matter. In the last case they map to (0, 0), (6, 8), (-8, 6) and (-2, 14),
    // so the box is -8, 0, 6, 14; two opposite corners alone would miss both x bounds. In the
    // quarter turn y becomes 612 - x, so the largest x, 110, gives the smallest y, 502.
    const Case cases[] = {
        {"scale and move", {0.5, 0, 0, 0.5, 10, 20}, {0, 0, 100, 50}, {10, 20, 60, 45}},
        {"quarter turn", {0, -1, 1, 0, 0, 612}, {10, 20, 110, 70}, {20, 502, 70, 602}},
        {"half turn", {-1, 0, 0, -1, 612, 792}, {10, 20, 110, 70}, {502, 722, 602, 772}},
        {"corners given reversed", {1, 0, 0, 1, 0, 0}, {110, 70, 10, 20}, {10, 20, 110, 70}},
        // 45 degrees: the box of a turned square is larger than the square.
        {"eighth turn", {0.6, 0.8, -0.8, 0.6, 0, 0}, {0, 0, 10, 10}, {-8, 0, 6, 14}},
    };
    for (const Case& c : cases) {
        const Rect r = map_rect(c.m, c.in);
        EXPECT_NEAR(r.x0, c.out.x0, 1e-9) << c.name;
        EXPECT_NEAR(r.y0, c.out.y0, 1e-9) << c.name;
        EXPECT_NEAR(r.x1, c.out.x1, 1e-9) << c.name;
        EXPECT_NEAR(r.y1, c.out.y1, 1e-9) << c.name;
    }
    // Each axis is put in order by itself: 5 and 1 swap, and so do 9 and 2.
    const Rect n = vellix::normalised({5, 9, 1, 2});
    EXPECT_EQ(n.x0, 1);
    EXPECT_EQ(n.y0, 2);
    EXPECT_EQ(n.x1, 5);
    EXPECT_EQ(n.y1, 9);
}

// What counts is that x and y trade places, with any scale, sign or offset. A half turn keeps each
// axis on its own line, and the last matrix mixes both axes, so neither qualifies.
TEST(Matrix, QuarterTurnsAreRecognised) {
    EXPECT_TRUE(vellix::quarter_turned({0, -2, 2, 0, 5, 5}));
    EXPECT_TRUE(vellix::quarter_turned({0, 1, -1, 0, 0, 0}));
    EXPECT_FALSE(vellix::quarter_turned({-1, 0, 0, -1, 0, 0}));
    EXPECT_FALSE(vellix::quarter_turned({0.6, 0.8, -0.8, 0.6, 0, 0}));
}

TEST(Matrix, InvertedUndoesAndPrintsPositiveZeros) {
    const Matrix cases[] = {{0, -1, 1, 0, 0, 300},
                            {-1, 0, 0, -1, 200, 300},
                            {0, 1, -1, 0, 300, 0},
                            {2, 0, 0, 4, 10, -20},
                            {1, 2, 3, 4, 5, 6}};
    for (const Matrix& m : cases) {
        expect_near(concat(m, vellix::inverted(m)), Matrix{}, "m then its inverse");
        expect_near(concat(vellix::inverted(m), m), Matrix{}, "the inverse then m");
        const Matrix inv = vellix::inverted(m);
        for (const double v : {inv.a, inv.b, inv.c, inv.d, inv.e, inv.f})
            EXPECT_FALSE(v == 0 && std::signbit(v));
    }
}

}  // namespace
