// The paper table and the nearest-paper match.
#include "load/paper.h"

namespace vellix {
namespace {

constexpr PaperSize kPapers[] = {
    {"A0", 2383.94, 3369.39}, {"A1", 1683.78, 2383.94}, {"A2", 1190.55, 1683.78},
    {"A3", 841.89, 1190.55},  {"A4", 595.28, 841.89},   {"A5", 419.53, 595.28},
    {"A6", 297.64, 419.53},   {"4A", 3369.39, 4767.17}, {"B5", 498.9, 708.66},
    {"Letter", 612, 792},     {"Legal", 612, 1008},     {"Tabloid", 792, 1224},
    {"Executive", 540, 720},
};

double abs_diff(double a, double b) {
    return a > b ? a - b : b - a;
}

double max_of(double a, double b) {
    return a > b ? a : b;
}

}  // namespace

std::span<const PaperSize> paper_sizes() {
    return kPapers;
}

const PaperSize* find_paper(std::string_view name) {
    for (const PaperSize& p : kPapers)
        if (name == p.name) return &p;
    return nullptr;
}

const char* match_paper(double w, double h) {
    const char* best = "Custom";
    double best_dist = 1e18;
    for (const PaperSize& p : kPapers) {
        const double portrait = max_of(abs_diff(w, p.width_pt), abs_diff(h, p.height_pt));
        const double landscape = max_of(abs_diff(w, p.height_pt), abs_diff(h, p.width_pt));
        for (double d : {portrait, landscape}) {
            if (d < kPaperMatchTolerance && d < best_dist) {
                best = p.name;
                best_dist = d;
            }
        }
    }
    return best;
}

}  // namespace vellix
