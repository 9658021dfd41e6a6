// The paper table, built once from the report's rows and the standards'
// millimetres and inches.
#include "job/papers.h"

#include <cmath>

#include "load/paper.h"

namespace vellix {
namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

struct Row {
    std::string_view name;
    std::string_view report_name;  // the report's row with its numbers, or empty
    double w, h;                   // in unit, when there is no report row
    std::string_view unit;
    bool us = false;  // a US size: "US" before the name is allowed
};

// clang-format off
constexpr Row kRows[] = {
    {"4A0", {}, 1682, 2378, "mm"}, {"2A0", "4A", 1189, 1682, "mm"},
    {"A0", "A0", 841, 1189, "mm"}, {"A1", "A1", 594, 841, "mm"}, {"A2", "A2", 420, 594, "mm"},
    {"A3", "A3", 297, 420, "mm"}, {"A4", "A4", 210, 297, "mm"}, {"A5", "A5", 148, 210, "mm"},
    {"A6", "A6", 105, 148, "mm"}, {"A7", {}, 74, 105, "mm"}, {"A8", {}, 52, 74, "mm"},
    {"A9", {}, 37, 52, "mm"}, {"A10", {}, 26, 37, "mm"},
    {"B0", {}, 1000, 1414, "mm"}, {"B1", {}, 707, 1000, "mm"}, {"B2", {}, 500, 707, "mm"},
    {"B3", {}, 353, 500, "mm"}, {"B4", {}, 250, 353, "mm"}, {"B5", "B5", 176, 250, "mm"},
    {"B6", {}, 125, 176, "mm"}, {"B7", {}, 88, 125, "mm"}, {"B8", {}, 62, 88, "mm"},
    {"B9", {}, 44, 62, "mm"}, {"B10", {}, 31, 44, "mm"},
    {"C0", {}, 917, 1297, "mm"}, {"C1", {}, 648, 917, "mm"}, {"C2", {}, 458, 648, "mm"},
    {"C3", {}, 324, 458, "mm"}, {"C4", {}, 229, 324, "mm"}, {"C5", {}, 162, 229, "mm"},
    {"C6", {}, 114, 162, "mm"}, {"C7", {}, 81, 114, "mm"}, {"C8", {}, 57, 81, "mm"},
    {"C9", {}, 40, 57, "mm"}, {"C10", {}, 28, 40, "mm"},
    {"Letter", "Letter", 8.5, 11, "in", true}, {"Legal", "Legal", 8.5, 14, "in", true},
    {"Tabloid", "Tabloid", 11, 17, "in", true}, {"Ledger", {}, 17, 11, "in", true},
    {"Executive", "Executive", 7.5, 10, "in", true},
    {"Half-Letter", {}, 5.5, 8.5, "in", true},
};
// clang-format on
constexpr std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

// Points rounded to hundredths, as the report's table holds them.
double to_points(double v, std::string_view unit) {
    const double pt = unit == "in" ? v * 72.0 : v * kPtPerMm;
    return std::round(pt * 100.0) / 100.0;
}

struct Table {
    NamedPaper papers[kRowCount];
    Table() {
        for (std::size_t i = 0; i < kRowCount; ++i) {
            const Row& r = kRows[i];
            papers[i] = {r.name, to_points(r.w, r.unit), to_points(r.h, r.unit), r.unit, r.w, r.h,
                         r.us};
            if (const PaperSize* p = r.report_name.empty() ? nullptr : find_paper(r.report_name))
                papers[i].width_pt = p->width_pt, papers[i].height_pt = p->height_pt;
        }
    }
};

}  // namespace

std::span<const NamedPaper> named_papers() {
    static const Table t;
    return t.papers;
}

}  // namespace vellix
