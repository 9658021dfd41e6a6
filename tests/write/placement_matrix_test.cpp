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

}  // namespace
