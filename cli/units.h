// Reading the numbers, lengths, sizes and page ranges given on the command
// line, without the locale: a user with a decimal comma still writes 8.5x11in.
// Each parser returns the value or the reason it refuses the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/paper.h"

namespace vellix::cli {

// Pages smaller or larger than these are refused, as the library refuses
// such custom sizes: no reader is expected to draw them.
inline constexpr double kMinSidePt = kMinTargetSidePt;
inline constexpr double kMaxSidePt = kMaxTargetSidePt;

struct PaperBox {
    double width_pt = 0;
    double height_pt = 0;
};

// A value, or the reason the text was refused (for "--opt TEXT: reason").
template <class T>
using Parsed = std::variant<T, std::string>;

// A paper name of the command's table (paper_names.h), with an ending L,
// -l or -landscape for the paper turned to landscape, P, -p or -portrait for
// portrait; a wrong name gets the nearest names.
Parsed<PaperBox> parse_paper(std::string_view s);

// The accepted paper names, for the help: "4A0, 2A0, A0, ..., Half-Letter".
std::string paper_names();

// "WxH" with a unit (pt, mm, cm, in) after each number, or one unit at the
// end for both; each side from kMinSidePt to kMaxSidePt.
Parsed<PaperBox> parse_size(std::string_view s);

// A length with its unit (pt, mm, cm, in); 0 needs none.
Parsed<double> parse_length(std::string_view s);

// One length for all four margins, or four separated by commas or spaces:
// top, right, bottom, left.
Parsed<std::vector<double>> parse_margins(std::string_view s);

// A percentage greater than zero, with or without a trailing '%'.
Parsed<double> parse_percent(std::string_view s);

// A whole number from lo to hi, nothing else around it.
std::optional<int> parse_int(std::string_view s, int lo, int hi);

// Pages as "1-3,7,10-z": numbers from 1, "z" for the last page, "N-" up to
// the last; ranges may run backwards ("5-3"). Kept as written until the page
// count is known.
struct PageRange {
    struct Span {
        std::int64_t from, to;  // 0 stands for the last page
    };
    std::vector<Span> spans;

    // The page indices (0-based) in the order given, or the reason the
    // range does not fit a document of count pages.
    Parsed<std::vector<std::size_t>> resolve(std::size_t count) const;
};
Parsed<PageRange> parse_pages(std::string_view s);

// The pages a range picks from a document of count pages; every page, in
// order, when there is no range.
Parsed<std::vector<std::size_t>> pick_pages(const std::optional<PageRange>& range,
                                            std::size_t count);

// A number as the command prints it in messages: up to four decimals, no
// trailing zeros.
std::string plain_number(double v);

}  // namespace vellix::cli
