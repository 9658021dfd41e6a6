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

#include "job/job_options.h"

namespace vellix::cli {

struct PaperBox {
    double width_pt = 0;
    double height_pt = 0;
    // The unit the user gave it in ("mm", "in"; a paper name's own unit),
    // for showing the plan in it.
    std::string_view unit = "pt";
};

// A length in points as a ruler in unit shows it: mm to a tenth, pt, cm and
// in to a hundredth, trailing zeros left out, never "-0".
std::string in_unit(double pt, std::string_view unit);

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
// the last; ranges may run backwards ("5-3").
Parsed<PageRange> parse_pages(std::string_view s);

}  // namespace vellix::cli
