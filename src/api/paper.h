// The named paper sizes the page-size report recognises, and the match of a
// page to one of them. Shared with the command, which accepts the same names.
#pragma once

#include <span>
#include <string_view>

namespace vellix {

struct PaperSize {
    const char* name;
    double width_pt, height_pt;  // portrait
};

// Fixed order: on equal distances the earlier row wins.
std::span<const PaperSize> paper_sizes();

// The row named name exactly ("A4", "Letter"), or null.
const PaperSize* find_paper(std::string_view name);

// The sides a custom target may have: below 3 pt or above 14,400 pt (200 in)
// no reader is expected to draw a page.
inline constexpr double kMinTargetSidePt = 3.0;
inline constexpr double kMaxTargetSidePt = 14400.0;

// Within this many points on both sides a page is of a named size.
inline constexpr double kPaperMatchTolerance = 2.0;

// The closest paper strictly within the tolerance, portrait tested before
// landscape; "Custom" when none is. A NaN distance never wins.
const char* match_paper(double w, double h);

}  // namespace vellix
