// The paper names the command accepts: ISO A, B and C series with 2A0 and
// 4A0, and the US sizes, in the spellings people write (a4, A4L, a4paper,
// us-letter, usletter). The names the page-size report knows keep its
// numbers; the report's own names stay as they are ("4A" for 2A0).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellix::cli {

struct NamedPaper {
    std::string_view name;  // as listed and shown ("A4", "Half-Letter")
    double width_pt, height_pt;
    std::string_view unit;        // the unit it is defined in: "mm" or "in"
    double defined_w, defined_h;  // its size in that unit
};

// Every named paper, in the order --paper help lists them.
std::span<const NamedPaper> named_papers();

// The paper a name stands for, in any case, separators ('-', '_', ' ', '.')
// ignored, a "paper" ending (a4paper) and a "US" start (us-letter) allowed;
// null when there is none. Orientation endings are the caller's.
const NamedPaper* find_named_paper(std::string_view name);

// Up to three names near a mistyped one, nearest first.
std::vector<std::string_view> near_paper_names(std::string_view name);

// The paper w x h points is, either way up, within tolerance (a fraction of
// each side); null when none is. Sets turned when it matches landscape.
const NamedPaper* paper_of_size(double w, double h, double tolerance, bool& turned);

// The text of --paper help.
std::string paper_list_text();

}  // namespace vellix::cli
