// Several input pages on one sheet: where each page of the document goes (its
// sheet and the cell it is fitted into), as the writer takes it. The job
// works the layout out (grid or booklet order); the writer only follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vellix {

// A cell of a sheet, in the sheet's points from its lower-left corner.
struct SheetCell {
    double x = 0, y = 0, width = 0, height = 0;
};

// Where one page of the document lands: its sheet (0-based), its cell there,
// the cell's index in the sheet's order (for the report), and a turn of 0 or
// 180 degrees added to the page's own (the back of a sheet printed on a
// duplex that flips the other way).
struct SheetSpot {
    std::size_t sheet = 0;
    std::size_t cell_index = 0;
    SheetCell cell;
    std::int64_t turn = 0;
};

struct SheetLayout {
    double width = 0, height = 0;  // of every sheet, in points
    std::size_t sheets = 0;        // sheets written, blank ones among them
    std::vector<SheetSpot> spots;  // per page of the document, in its order
    bool frame = false;            // a thin line drawn around each cell holding a page
};

// The output's numbers: one new page per page takes three (the page, the
// form holding the input page, the stream drawing it: 3i+3, 3i+4, 3i+5);
// sheets take four per slot k, as many slots as pages or sheets: sheet k
// (4k+3) and its drawing (4k+5), page k's form (4k+4) and the form of the
// annotations drawn over it (4k+6). The copies come after.
inline constexpr std::int64_t kSheetStride = 4;

inline std::int64_t first_copy_number(std::size_t pages, const SheetLayout* sheets) {
    if (!sheets) return 3 * static_cast<std::int64_t>(pages) + 3;
    const std::size_t slots = pages > sheets->sheets ? pages : sheets->sheets;
    return kSheetStride * static_cast<std::int64_t>(slots) + 3;
}

// The new page that shows page i of the document.
inline std::int64_t new_page_number(std::size_t i, const SheetLayout* sheets) {
    if (!sheets) return 3 * static_cast<std::int64_t>(i) + 3;
    const std::size_t sheet = i < sheets->spots.size() ? sheets->spots[i].sheet : 0;
    return kSheetStride * static_cast<std::int64_t>(sheet) + 3;
}

}  // namespace vellix
