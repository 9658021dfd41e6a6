// Pages on sheets: the cells of a grid, the order a booklet's pages take,
// and the layout of a whole document made of them, for the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "job/job_options.h"
#include "write/sheet_layout.h"

namespace vellix {

// A page's extent as shown (its own turn applied), in points.
struct PageShape {
    double width = 0, height = 0;
};

// The cells of a columns x rows grid on a sheet of width x height, inside the
// margins (top, right, bottom, left) and with gap between cells, in the order
// they are filled. Empty when a cell would be under kMinCellSide.
inline constexpr double kMinCellSide = 1.0;
std::vector<SheetCell> grid_cells(double width, double height, const double margin[4],
                                  const SheetOptions& s);

// One side of a booklet's sheet: the pages (0-based) on its left and right
// half; nothing for a blank half.
struct BookletSide {
    std::optional<std::size_t> left, right;
};

// Saddle-stitch order for pages pages padded with blanks at the end to a
// multiple of four, folded in signatures of signature sheets each (0: all in
// one; the last signature takes what is left). Sides in printing order:
// front, back, front, back. Bound on the right, each side's halves swap.
std::vector<BookletSide> booklet_sides(std::size_t pages, std::int64_t signature, bool bind_right);

// The layout of a document whose pages have these shapes, for a nup or
// booklet target (the paper turned as options.orientation asks; automatic
// takes the way up that shows the pages largest), or the usage failure's
// words: cells under a point, a signature larger than the document.
std::variant<SheetLayout, std::string> make_sheet_layout(const JobTarget& target,
                                                         const SheetOptions& sheets,
                                                         const ScaleOptions& options,
                                                         const std::vector<PageShape>& pages);

// Words for a target whose sheets cannot be made whatever the document:
// a grid of no cells, cells under a point either way up; empty when usable.
std::string check_sheets(const JobTarget& target, const SheetOptions& sheets,
                         const ScaleOptions& options);

}  // namespace vellix
