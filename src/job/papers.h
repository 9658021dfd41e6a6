// The paper names a job's target may be given by: ISO A, B and C series with
// 2A0 and 4A0, and the US sizes. The names the page-size report knows keep its
// numbers; the report's own names stay as they are ("4A" for 2A0).
#pragma once

#include <span>
#include <string_view>

namespace vellix {

struct NamedPaper {
    std::string_view name;  // as listed and shown ("A4", "Half-Letter")
    double width_pt, height_pt;
    std::string_view unit;        // the unit it is defined in: "mm" or "in"
    double defined_w, defined_h;  // its size in that unit
    bool us;                      // a US size: "US" before the name is allowed
};

// Every named paper, in the order the command's paper list shows them.
std::span<const NamedPaper> named_papers();

}  // namespace vellix
