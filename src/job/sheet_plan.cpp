// Grid cells, saddle-stitch order and the sheets of a document made of them.
#include "job/sheet_plan.h"

#include <algorithm>
#include <cmath>

#include "base/format_number.h"

namespace vellix {
namespace {

bool is_booklet(const JobTarget& t) {
    return t.kind == JobTarget::Kind::booklet;
}

// A booklet is a grid of two pages side by side, filled left to right.
SheetOptions grid_of(const JobTarget& t, const SheetOptions& asked) {
    SheetOptions s = asked;
    if (is_booklet(t)) {
        s.columns = 2;
        s.rows = 1;
        s.order = SheetOptions::Order::rows;
    }
    return s;
}

// How large the pages show in these cells: the sum of each page's fitted
// area (its scale in its cell, squared, times its area), for choosing the
// way up.
double shown_area(const std::vector<SheetCell>& cells, const std::vector<PageShape>& pages) {
    if (cells.empty()) return -1;
    double total = 0;
    const SheetCell& c = cells.front();  // every cell has one size
    for (const PageShape& p : pages) {
        if (!(p.width > 0) || !(p.height > 0)) continue;
        const double s = std::min(c.width / p.width, c.height / p.height);
        if (std::isfinite(s)) total += s * s * p.width * p.height;
    }
    return total;
}

struct Paper {
    double width, height;
};

// The sheet's candidates for the orientation asked, the preferred first.
std::vector<Paper> papers_for(const JobTarget& t, PaperOrientation o) {
    const double w = t.width_pt, h = t.height_pt;
    const Paper portrait{std::min(w, h), std::max(w, h)};
    const Paper landscape{std::max(w, h), std::min(w, h)};
    switch (o) {
        case PaperOrientation::as_given:
            return {{w, h}};
        case PaperOrientation::portrait:
            return {portrait};
        case PaperOrientation::landscape:
            return {landscape};
        case PaperOrientation::automatic:
            break;
    }
    return {{w, h}, {h, w}};
}

std::string small_cells_words(const JobTarget& t, const SheetOptions& s,
                              const ScaleOptions& options) {
    return "the grid's cells (" + std::to_string(s.columns) + "x" + std::to_string(s.rows) +
           (s.gap_pt > 0 ? ", gap " + fmt_plain(s.gap_pt) + " pt" : std::string()) +
           (options.margin[0] > 0 || options.margin[1] > 0 || options.margin[2] > 0 ||
                    options.margin[3] > 0
                ? ", with the margins"
                : "") +
           ") would be under 1 pt on a " + fmt_plain(t.width_pt) + " x " + fmt_plain(t.height_pt) +
           " pt sheet";
}

}  // namespace

std::vector<SheetCell> grid_cells(double width, double height, const double margin[4],
                                  const SheetOptions& s) {
    if (s.columns < 1 || s.rows < 1) return {};
    const auto cols = static_cast<double>(s.columns), rows = static_cast<double>(s.rows);
    const double cw = (width - margin[1] - margin[3] - (cols - 1) * s.gap_pt) / cols;
    const double ch = (height - margin[0] - margin[2] - (rows - 1) * s.gap_pt) / rows;
    // Not !(...) < so that a NaN fails too.
    if (!(cw >= kMinCellSide) || !(ch >= kMinCellSide) || !std::isfinite(cw) || !std::isfinite(ch))
        return {};
    const std::size_t n = static_cast<std::size_t>(s.columns) * static_cast<std::size_t>(s.rows);
    std::vector<SheetCell> out;
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto c = static_cast<std::size_t>(s.columns), r = static_cast<std::size_t>(s.rows);
        std::size_t col = k % c, row = k / c;
        if (s.order == SheetOptions::Order::columns) col = k / r, row = k % r;
        if (s.order == SheetOptions::Order::right_to_left) col = c - 1 - col;
        const double x = margin[3] + static_cast<double>(col) * (cw + s.gap_pt);
        // Rows count from the top.
        const double y = height - margin[0] - static_cast<double>(row + 1) * ch -
                         static_cast<double>(row) * s.gap_pt;
        out.push_back({x, y, cw, ch});
    }
    return out;
}

std::vector<BookletSide> booklet_sides(std::size_t pages, std::int64_t signature, bool bind_right) {
    const std::size_t padded = (pages + 3) / 4 * 4;
    const std::size_t per = signature > 0 ? 4 * static_cast<std::size_t>(signature) : padded;
    std::vector<BookletSide> out;
    out.reserve(padded / 2);
    const auto page = [&](std::size_t k) -> std::optional<std::size_t> {
        if (k < pages) return k;
        return std::nullopt;
    };
    for (std::size_t first = 0; first < padded; first += per) {
        const std::size_t n = std::min(per, padded - first);  // pages of this signature
        for (std::size_t j = 0; j < n / 4; ++j) {
            // Sheet j of the signature: front n-1-2j | 2j, back 2j+1 | n-2-2j.
            BookletSide front{page(first + n - 1 - 2 * j), page(first + 2 * j)};
            BookletSide back{page(first + 2 * j + 1), page(first + n - 2 - 2 * j)};
            if (bind_right) {
                std::swap(front.left, front.right);
                std::swap(back.left, back.right);
            }
            out.push_back(front);
            out.push_back(back);
        }
    }
    return out;
}

std::string check_sheets(const JobTarget& t, const SheetOptions& asked,
                         const ScaleOptions& options) {
    const SheetOptions s = grid_of(t, asked);
    if (s.columns < 1 || s.rows < 1) return "a grid of 0 cells";
    if (s.signature < 0) return "a signature of less than one sheet";
    for (const Paper& p : papers_for(t, options.orientation))
        if (!grid_cells(p.width, p.height, options.margin, s).empty()) return {};
    return small_cells_words(t, s, options);
}

std::variant<SheetLayout, std::string> make_sheet_layout(const JobTarget& t,
                                                         const SheetOptions& asked,
                                                         const ScaleOptions& options,
                                                         const std::vector<PageShape>& pages) {
    if (std::string why = check_sheets(t, asked, options); !why.empty()) return why;
    const SheetOptions s = grid_of(t, asked);
    // The way up that shows the pages largest; the paper as given on a tie.
    std::vector<SheetCell> cells;
    Paper paper{0, 0};
    double best = -1;
    for (const Paper& p : papers_for(t, options.orientation)) {
        auto c = grid_cells(p.width, p.height, options.margin, s);
        const double shown = shown_area(c, pages);
        if (c.empty() || !(shown > best)) continue;
        best = shown;
        cells = std::move(c);
        paper = p;
    }
    SheetLayout out;
    out.width = paper.width;
    out.height = paper.height;
    out.frame = s.frame;
    out.spots.resize(pages.size());
    if (!is_booklet(t)) {
        const std::size_t per = cells.size();
        for (std::size_t i = 0; i < pages.size(); ++i)
            out.spots[i] = SheetSpot{i / per, i % per, cells[i % per], 0};
        out.sheets = (pages.size() + per - 1) / per;
        return out;
    }
    const std::size_t padded = (pages.size() + 3) / 4 * 4;
    if (s.signature > 0 && 4 * static_cast<std::size_t>(s.signature) > padded)
        return "a signature of " + std::to_string(s.signature) + " sheets holds " +
               std::to_string(4 * s.signature) + " pages; the document has " +
               std::to_string(pages.size()) + (pages.size() == 1 ? " page" : " pages");
    const std::vector<BookletSide> sides = booklet_sides(pages.size(), s.signature, s.bind_right);
    out.sheets = sides.size();
    for (std::size_t k = 0; k < sides.size(); ++k) {
        // A back printed on a duplex that flips on the short edge comes out
        // upside down unless it is turned.
        const bool turned = s.short_edge && k % 2 == 1;
        const auto spot = [&](std::size_t cell) {
            SheetCell c = cells[cell];
            if (turned) {
                c.x = out.width - c.x - c.width;
                c.y = out.height - c.y - c.height;
            }
            return SheetSpot{k, cell, c, turned ? 180 : 0};
        };
        if (sides[k].left) out.spots[*sides[k].left] = spot(0);
        if (sides[k].right) out.spots[*sides[k].right] = spot(1);
    }
    return out;
}

}  // namespace vellix
