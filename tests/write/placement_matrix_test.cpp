// The placement matrix against what the output writes: the form's /Matrix
// and the drawing operator, and where each corner of a turned page lands.
#include "write/placement_matrix.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

namespace {

using vellix::Matrix;
using vellix::PageInfo;
using vellix::Point;

std::vector<double> numbers_in(const std::string& text) {
    std::vector<double> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        double v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec == std::errc()) {
            out.push_back(v);
            p = r.ptr;
        } else {
            ++p;
        }
    }
    return out;
}

TEST(PlacementMatrix, MatchesTheWrittenMatrixAndOperator) {
    PageInfo info;
    info.x0 = 30;
    info.y0 = -40;
    info.width = 500;
    info.height = 700;
    const vellix::ScaleTarget targets[] = {{vellix::ScaleMode::Fit, 595.28, 841.89, 1},
                                           {vellix::ScaleMode::Percent, 0, 0, 0.5}};
    // Where the page's lower-left corner (x0, y0) shows, as a viewer turns
    // the page clockwise by its /Rotate: which corner of the placed box.
    struct Corner {
        std::int64_t rotation;
        bool right, top;
    };
    const Corner corners[] = {
        {0, false, false}, {90, false, true}, {180, true, true}, {270, true, false}};
    for (const auto& target : targets) {
        for (const Corner& k : corners) {
            const auto placed = vellix::place_page(info, k.rotation, target);
            ASSERT_TRUE(placed);
            const Matrix m = vellix::placement_matrix(info, *placed);

            // The written texts give the same matrix.
            Matrix written{};
            const std::vector<double> f = numbers_in(vellix::form_matrix(info, k.rotation));
            if (!f.empty()) {
                ASSERT_EQ(f.size(), 6u);
                written = {f[0], f[1], f[2], f[3], f[4], f[5]};
            }
            const std::vector<double> op =
                numbers_in(vellix::form_operator(placed->scale, placed->tx, placed->ty));
            ASSERT_GE(op.size(), 6u);
            written = concat(written, Matrix{op[0], op[1], op[2], op[3], op[4], op[5]});
            const double got[] = {m.a, m.b, m.c, m.d, m.e, m.f};
            const double want[] = {written.a, written.b, written.c,
                                   written.d, written.e, written.f};
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(got[i], want[i], 1e-9) << "rotation " << k.rotation << " entry " << i;

            // The page box lands centred on the new page (to the printed digits), the origin corner
            // where the viewer showed it.
            const vellix::Rect box =
                map_rect(m, {info.x0, info.y0, info.x0 + info.width, info.y0 + info.height});
            EXPECT_NEAR(box.x0 + box.x1, placed->media_w, 0.05) << k.rotation;
            EXPECT_NEAR(box.y0 + box.y1, placed->media_h, 0.05) << k.rotation;
            const Point o = map_point(m, {info.x0, info.y0});
            EXPECT_NEAR(o.x, k.right ? box.x1 : box.x0, 1e-6) << k.rotation;
            EXPECT_NEAR(o.y, k.top ? box.y1 : box.y0, 1e-6) << k.rotation;
            EXPECT_EQ(quarter_turned(m), k.rotation == 90 || k.rotation == 270);
        }
    }
}

// The form's turn and its undoing, as the output prints them: the turn
// takes the page's box back into the first quadrant, and its inverse takes
// it back to where it was.
TEST(PlacementMatrix, TurnsAndTheirInversesAsWritten) {
    PageInfo info;
    info.width = 612.5;
    info.height = 792;
    const struct {
        std::int64_t rotation;
        const char* turn;
        const char* undo;
    } cases[] = {
        {90, "0 -1 1 0 0 612.5000", "0 1 -1 0 612.5000 0"},
        {180, "-1 0 0 -1 612.5000 792", "-1 0 0 -1 612.5000 792"},
        {270, "0 1 -1 0 792 0", "0 -1 1 0 0 792"},
    };
    for (const auto& c : cases) {
        const Matrix turn = vellix::turn_matrix(info, c.rotation);
        EXPECT_EQ(vellix::form_matrix(info, c.rotation), c.turn);
        EXPECT_EQ(vellix::matrix_text(turn), c.turn);
        EXPECT_EQ(vellix::matrix_text(vellix::inverted(turn)), c.undo);
        EXPECT_EQ(concat(turn, vellix::inverted(turn)), Matrix{}) << c.rotation;
        const vellix::Rect box = map_rect(turn, {0, 0, info.width, info.height});
        EXPECT_EQ(box.x0, 0) << c.rotation;
        EXPECT_EQ(box.y0, 0) << c.rotation;
    }
    for (const std::int64_t none : {0, 45, 360})
        EXPECT_EQ(vellix::form_matrix(info, none), "") << none;
}

}  // namespace
