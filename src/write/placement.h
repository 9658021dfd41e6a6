// Geometry of placing one input page, as a Form XObject, on a new page: the
// argument check, scale, translation, new page size, the
// drawing operator and the text that opens the form's stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytebuf.h"
#include "load/doc.h"
#include "write/obj_cache.h"
#include "write/scale_options.h"

namespace vellix {

enum class ScaleMode : int { Fit = 0, Percent = 1 };

struct ScaleTarget {
    ScaleMode mode = ScaleMode::Fit;
    double width = 0;  // Fit: the target box, in points
    double height = 0;
    double factor = 1;  // Percent: 1.0 is 100 percent
};

struct PagePlacement {
    std::int64_t rotation = 0;  // effective rotation, 0..359
    double scale = 1, tx = 0, ty = 0;
    double media_w = 0, media_h = 0;
    bool fine = false;  // scale and translation printed as fine_number does
};

// v as the placement prints its scale and translation: fmt_f, or, fine,
// with up to nine decimals (trailing zeros left out).
std::string placement_number(double v, bool fine);

// The smallest page side a target may give: below a point no viewer shows a
// page, and a fit to 1e-30 pt would write a page of zero size.
inline constexpr double kMinPageSide = 1.0;

// Fails with "input has no pages" or "invalid target dimensions" (a target
// below kMinPageSide, or infinite; a percentage that would make a page's side
// smaller than kMinPageSide; a NaN fit target passes and then fails every
// page).
[[nodiscard]] bool check_scale_target(const PdfDoc& doc, const ScaleTarget& target);

// Nothing when a fit scale is not positive (or NaN), when the margins leave
// no room, or when any number the page's objects would carry is not finite or
// too large to print whole. The options' page policy turns the paper, limits
// the scale, keeps the margins free and anchors the page. user_unit is the
// size of one unit of the page's space in points: the fit, the percentage
// and the page policy see the page at that size, and the scale includes it.
std::optional<PagePlacement> place_page(const PageInfo& info, std::int64_t rotation,
                                        const ScaleTarget& target, const ScaleOptions& options = {},
                                        double user_unit = 1);

// A page of a sheet fitted into its cell: a fit to the cell's size by the
// options' page policy and anchor (no margins: the layout has them already,
// and the cell never turns), the page turned further by the spot's turn,
// then moved to the cell. The media is the sheet's.
std::optional<PagePlacement> place_in_cell(const PageInfo& info, std::int64_t rotation,
                                           const SheetLayout& layout, const SheetSpot& spot,
                                           const ScaleOptions& options, double user_unit = 1);

// The page object's /UserUnit when the options honour it and it is a usable
// size (a positive number within kMaxUserUnit), else 1.
inline constexpr double kMaxUserUnit = 75000;
double page_user_unit(ObjCache& cache, const ObjEntry& page, const ScaleOptions& options);

// "q s 0 0 s tx ty cm /F0 Do Q\n", the numbers as placement_number prints them.
std::string form_operator(double scale, double tx, double ty, bool fine = false);

// The form's /Matrix entries "a b c d e f" that turn the page by its
// rotation, or "" for none.
std::string form_matrix(const PageInfo& info, std::int64_t rotation);

// "<< /Type /XObject /Subtype /Form /BBox [..] [/Matrix [..]] /Length n<extra> >> stream\n";
// extra holds further entries, each with a leading space (" /Resources <<..>>").
// The text grows with extra; it is never cut.
std::string form_header(const PageInfo& info, std::int64_t rotation, std::uint64_t length,
                        std::string_view extra);

}  // namespace vellix
