// Pages on sheets: the saddle-stitch order of a booklet with its padding,
// signatures and binding; the cells of a grid in each filling order; the
// layout a document gets (the sheet turned to suit its pages, the backs
// turned for a short-edge duplex) and the layouts refused.
#include "job/sheet_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using vellix::BookletSide;
using vellix::JobTarget;
using vellix::PageShape;
using vellix::ScaleOptions;
using vellix::SheetCell;
using vellix::SheetLayout;
using vellix::SheetOptions;

// A side as "8|1", 1-based, "-" for a blank half.
std::string side_text(const BookletSide& s) {
    const auto one = [](const std::optional<std::size_t>& p) {
        return p ? std::to_string(*p + 1) : std::string("-");
    };
    return one(s.left) + "|" + one(s.right);
}

std::vector<std::string> sides_of(std::size_t pages, std::int64_t signature, bool right) {
    std::vector<std::string> out;
    for (const BookletSide& s : vellix::booklet_sides(pages, signature, right))
        out.push_back(side_text(s));
    return out;
}

TEST(SheetPlan, BookletSidesReadInOrderOnceFolded) {
    using Sides = std::vector<std::string>;
    struct Case {
        std::size_t pages;
        std::int64_t signature;
        bool bind_right;
        Sides sides;
    } cases[] = {
        {8, 0, false, {"8|1", "2|7", "6|3", "4|5"}},
        // Padding goes at the end: blanks fill pages 7 and 8.
        {6, 0, false, {"-|1", "2|-", "6|3", "4|5"}},
        {1, 0, false, {"-|1", "-|-"}},
        {4, 0, false, {"4|1", "2|3"}},
        // Signatures of one sheet: 1-4, then 5-8, each folded alone.
        {8, 1, false, {"4|1", "2|3", "8|5", "6|7"}},
        // The last signature takes what is left: 12 pages in signatures of 2.
        {12, 2, false, {"8|1", "2|7", "6|3", "4|5", "12|9", "10|11"}},
        {8, 0, true, {"1|8", "7|2", "3|6", "5|4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sides_of(c.pages, c.signature, c.bind_right), c.sides)
            << c.pages << " pages, signature " << c.signature;
}

TEST(SheetPlan, GridCellsFillInTheAskedOrder) {
    const double no_margin[4] = {0, 0, 0, 0};
    struct Case {
        SheetOptions::Order order;
        std::int64_t cols, rows;
        // The lower-left corner of each cell in filling order.
        std::vector<std::pair<double, double>> corners;
    } cases[] = {
        {SheetOptions::Order::rows, 2, 2, {{0, 100}, {50, 100}, {0, 0}, {50, 0}}},
        {SheetOptions::Order::columns, 2, 2, {{0, 100}, {0, 0}, {50, 100}, {50, 0}}},
        {SheetOptions::Order::right_to_left, 2, 2, {{50, 100}, {0, 100}, {50, 0}, {0, 0}}},
        {SheetOptions::Order::rows, 1, 3, {{0, 400.0 / 3 * 2}, {0, 400.0 / 3}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SheetOptions s;
        s.order = c.order;
        s.columns = c.cols;
        s.rows = c.rows;
        const auto cells = vellix::grid_cells(100, c.rows == 3 ? 400 : 200, no_margin, s);
        ASSERT_EQ(cells.size(), c.corners.size());
        for (std::size_t k = 0; k < cells.size(); ++k) {
            EXPECT_NEAR(cells[k].x, c.corners[k].first, 1e-9) << k;
            EXPECT_NEAR(cells[k].y, c.corners[k].second, 1e-9) << k;
        }
    }
}

TEST(SheetPlan, MarginsAndGapsShrinkTheCells) {
    SheetOptions s;
    s.columns = 2;
    s.rows = 1;
    s.gap_pt = 10;
    const double margin[4] = {5, 20, 15, 30};  // top, right, bottom, left
    const auto cells = vellix::grid_cells(200, 100, margin, s);
    ASSERT_EQ(cells.size(), 2u);
    // (200 - 20 - 30 - 10) / 2 = 70 wide, 100 - 5 - 15 = 80 high.
    EXPECT_DOUBLE_EQ(cells[0].x, 30);
    EXPECT_DOUBLE_EQ(cells[0].y, 15);
    EXPECT_DOUBLE_EQ(cells[0].width, 70);
    EXPECT_DOUBLE_EQ(cells[0].height, 80);
    EXPECT_DOUBLE_EQ(cells[1].x, 110);
    // Cells under a point are none at all.
    s.columns = 200;
    EXPECT_TRUE(vellix::grid_cells(200, 100, margin, s).empty());
}

JobTarget sheet_target(JobTarget::Kind kind, double w, double h) {
    JobTarget t;
    t.kind = kind;
    t.width_pt = w;
    t.height_pt = h;
    return t;
}

TEST(SheetPlan, LayoutTurnsTheSheetToSuitThePages) {
    const std::vector<PageShape> a4_portrait(3, PageShape{595.28, 841.89});
    SheetOptions two_up;
    two_up.columns = 2;
    two_up.rows = 1;
    ScaleOptions automatic;
    automatic.orientation = vellix::PaperOrientation::automatic;
    const JobTarget a4 = sheet_target(JobTarget::Kind::nup, 595.28, 841.89);
    const auto made = vellix::make_sheet_layout(a4, two_up, automatic, a4_portrait);
    ASSERT_TRUE(std::holds_alternative<SheetLayout>(made));
    const SheetLayout& l = std::get<SheetLayout>(made);
    EXPECT_DOUBLE_EQ(l.width, 841.89);  // landscape
    EXPECT_DOUBLE_EQ(l.height, 595.28);
    EXPECT_EQ(l.sheets, 2u);  // the short last sheet keeps its empty cell
    ASSERT_EQ(l.spots.size(), 3u);
    EXPECT_EQ(l.spots[2].sheet, 1u);
    EXPECT_EQ(l.spots[2].cell_index, 0u);
    // Forced portrait stays portrait.
    ScaleOptions portrait;
    portrait.orientation = vellix::PaperOrientation::portrait;
    const auto upright = vellix::make_sheet_layout(a4, two_up, portrait, a4_portrait);
    ASSERT_TRUE(std::holds_alternative<SheetLayout>(upright));
    EXPECT_DOUBLE_EQ(std::get<SheetLayout>(upright).width, 595.28);
}

TEST(SheetPlan, ShortEdgeDuplexTurnsTheBacks) {
    const std::vector<PageShape> pages(4, PageShape{100, 200});
    SheetOptions s;
    s.short_edge = true;
    const JobTarget t = sheet_target(JobTarget::Kind::booklet, 400, 200);
    const auto made = vellix::make_sheet_layout(t, s, ScaleOptions{}, pages);
    ASSERT_TRUE(std::holds_alternative<SheetLayout>(made));
    const SheetLayout& l = std::get<SheetLayout>(made);
    // Sides 4|1 (front) and 2|3 (back, turned: page 2 lands on the right).
    EXPECT_EQ(l.spots[0].turn, 0);
    EXPECT_DOUBLE_EQ(l.spots[0].cell.x, 200);
    EXPECT_EQ(l.spots[1].sheet, 1u);
    EXPECT_EQ(l.spots[1].turn, 180);
    EXPECT_DOUBLE_EQ(l.spots[1].cell.x, 200);
    EXPECT_DOUBLE_EQ(l.spots[2].cell.x, 0);
}

TEST(SheetPlan, LayoutsThatCannotBeMadeAreRefusedWithTheirReason) {
    const std::vector<PageShape> pages(6, PageShape{100, 100});
    const JobTarget booklet = sheet_target(JobTarget::Kind::booklet, 400, 200);
    SheetOptions big;
    big.signature = 3;  // 12 pages; the document pads to 8
    const auto too_big = vellix::make_sheet_layout(booklet, big, ScaleOptions{}, pages);
    ASSERT_TRUE(std::holds_alternative<std::string>(too_big));
    EXPECT_EQ(std::get<std::string>(too_big),
              "a signature of 3 sheets holds 12 pages; the document has 6 pages");
    big.signature = 2;
    EXPECT_TRUE(std::holds_alternative<SheetLayout>(
        vellix::make_sheet_layout(booklet, big, ScaleOptions{}, pages)));

    const JobTarget nup = sheet_target(JobTarget::Kind::nup, 50, 50);
    SheetOptions none;
    none.columns = 0;
    EXPECT_EQ(vellix::check_sheets(nup, none, ScaleOptions{}), "a grid of 0 cells");
    SheetOptions crowded;
    crowded.columns = 100;
    crowded.rows = 1;
    EXPECT_EQ(vellix::check_sheets(nup, crowded, ScaleOptions{}),
              "the grid's cells (100x1) would be under 1 pt on a 50 x 50 pt sheet");
    // Either way up may do when the sheet may turn.
    const JobTarget wide = sheet_target(JobTarget::Kind::nup, 150, 50);
    SheetOptions tall;
    tall.columns = 1;
    tall.rows = 100;
    ScaleOptions automatic;
    automatic.orientation = vellix::PaperOrientation::automatic;
    EXPECT_EQ(vellix::check_sheets(wide, tall, automatic), "");
    EXPECT_NE(vellix::check_sheets(wide, tall, ScaleOptions{}), "");
}

}  // namespace
