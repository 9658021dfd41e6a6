// What one job is asked: everything one command line says about one input and
// its one output, as plain values (the command's parser fills them in).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "load/load_options.h"
#include "load/paper.h"
#include "write/scale_options.h"

namespace vellix {

// Pages smaller or larger than these are refused, as the library refuses
// such custom sizes: no reader is expected to draw them.
inline constexpr double kMinSidePt = kMinTargetSidePt;
inline constexpr double kMaxSidePt = kMaxTargetSidePt;

// Several pages on one sheet (nup and booklet): the grid, the room between
// cells, the order cells are filled in, and for a booklet how it is printed
// and bound. The sheet's paper is the target's, its margins the options'.
struct SheetOptions {
    enum class Order { rows, columns, right_to_left };
    std::int64_t columns = 1, rows = 1;  // nup
    double gap_pt = 0;                   // between cells
    bool frame = false;                  // a thin line around each cell
    Order order = Order::rows;
    bool short_edge = false;     // booklet: the duplex flips on the short edge
    bool bind_right = false;     // booklet: bound on the right (right-to-left scripts)
    std::int64_t signature = 0;  // booklet: sheets per signature; 0, one signature
};

// What the pages become: every page fitted onto paper of one size, every
// page scaled by one percentage, a grid of pages per sheet, or a booklet
// (two pages a side, in saddle-stitch order).
struct JobTarget {
    enum class Kind { fit, percent, nup, booklet };
    Kind kind = Kind::fit;
    double width_pt = 0, height_pt = 0;  // fit, nup and booklet: the paper
    double percent = 100;                // percent, as given (100 keeps the size)
};

// Pages as "1-3,7,10-z", kept as written until the page count is known.
struct PageRange {
    struct Span {
        std::int64_t from, to;  // 1-based; 0 stands for the last page
    };
    std::vector<Span> spans;

    // The page indices (0-based) in the order given, or the reason the
    // range does not fit a document of count pages.
    std::variant<std::vector<std::size_t>, std::string> resolve(std::size_t count) const;
};

// The pages a range picks from a document of count pages; every page, in
// order, when there is no range.
std::variant<std::vector<std::size_t>, std::string> pick_pages(
    const std::optional<PageRange>& range, std::size_t count);

// The writer's options the command starts from: compact files (content kept
// as stored, object streams), unlike the library calls' own output.
inline ScaleOptions compact_by_default() {
    ScaleOptions s;
    s.compact = true;
    return s;
}

struct JobOptions {
    JobTarget target;
    SheetOptions sheets;             // nup and booklet
    std::optional<PageRange> pages;  // only these pages, in this order

    // Page policy, box, margins, compact or classic output, and whether an
    // encrypted input's output is written decrypted (decrypt_output).
    ScaleOptions scale = compact_by_default();

    // What else of the document is kept: by default all a reader had.
    bool plain = false;                         // only the pages, as the library calls write them
    std::optional<AnnotationMode> annotations;  // default live
    bool drop_outlines = false, drop_labels = false, drop_metadata = false,
         drop_attachments = false;

    // Encrypted inputs are opened (the library calls refuse them), with the
    // password when one is given; damaged page trees are read as other
    // readers read them, each repair told in the report.
    LoadOptions load{.decrypt = true, .password = std::nullopt, .repair_page_tree = true};
    // A file that needed repairs (on loading or writing) fails instead.
    bool strict = false;

    // The report's smallest and largest scale of a page (a pass over the
    // pages' placements that a plain run does without).
    bool measure_scales = false;
};

}  // namespace vellix
