// The command's paper table, built once from the report's rows and the
// standards' millimetres and inches.
#include "paper_names.h"

#include <algorithm>
#include <cmath>

#include "api/paper.h"
#include "nearest.h"
#include "units.h"

namespace vellix::cli {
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
            papers[i] = {r.name, to_points(r.w, r.unit), to_points(r.h, r.unit), r.unit, r.w, r.h};
            if (const PaperSize* p = r.report_name.empty() ? nullptr : find_paper(r.report_name))
                papers[i].width_pt = p->width_pt, papers[i].height_pt = p->height_pt;
        }
    }
};

const Table& table() {
    static const Table t;
    return t;
}

// Lower case, without separators.
std::string key_of(std::string_view s) {
    std::string k;
    for (const char c : s) {
        if (c == '-' || c == '_' || c == ' ' || c == '.') continue;
        k += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return k;
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() > tail.size() && s.substr(s.size() - tail.size()) == tail;
}

const NamedPaper* find_key(std::string_view key, bool us_only) {
    for (std::size_t i = 0; i < kRowCount; ++i)
        if ((!us_only || kRows[i].us) && key == key_of(kRows[i].name)) return &table().papers[i];
    // The report's own name for 2A0.
    if (!us_only && key == "4a") return find_named_paper("2A0");
    return nullptr;
}

std::string number_text(double v) {
    return plain_number(v);
}

}  // namespace

std::span<const NamedPaper> named_papers() {
    return table().papers;
}

const NamedPaper* find_named_paper(std::string_view name) {
    std::string key = key_of(name);
    if (ends_with(key, "paper")) key.resize(key.size() - 5);
    if (const NamedPaper* p = find_key(key, false)) return p;
    if (key.size() > 2 && key.substr(0, 2) == "us") return find_key(key.substr(2), true);
    return nullptr;
}

std::vector<std::string_view> near_paper_names(std::string_view name) {
    const std::string key = key_of(name);
    std::vector<std::pair<std::size_t, std::string_view>> scored;
    for (const Row& r : kRows) {
        const std::size_t d = edit_distance(key, key_of(r.name));
        if (d <= std::max<std::size_t>(1, key.size() / 3)) scored.emplace_back(d, r.name);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < scored.size() && i < 3; ++i) out.push_back(scored[i].second);
    return out;
}

const NamedPaper* paper_of_size(double w, double h, double tolerance, bool& turned) {
    const NamedPaper* best = nullptr;
    double best_d = tolerance;
    for (const NamedPaper& p : named_papers()) {
        for (const bool turn : {false, true}) {
            const double pw = turn ? p.height_pt : p.width_pt;
            const double ph = turn ? p.width_pt : p.height_pt;
            const double d = std::max(std::fabs(w - pw) / pw, std::fabs(h - ph) / ph);
            if (d <= best_d) {
                best = &p, best_d = d, turned = turn;
                if (d == 0) return best;
            }
        }
    }
    return best;
}

std::string paper_list_text() {
    std::string out =
        "Paper names, in any case. '-', '_' and spaces may be left out or added\n"
        "(us-letter, usletter, US Letter), an ending \"paper\" is allowed (a4paper),\n"
        "and an ending L or -l turns the paper to landscape, P or -p to portrait\n"
        "(A4L, a4-l, ledgerP). The size report calls 2A0 4A.\n\n";
    for (const NamedPaper& p : named_papers()) {
        std::string line = "  " + std::string(p.name);
        if (p.name == "2A0") line += " (4A)";
        line.append(line.size() < 16 ? 16 - line.size() : 1, ' ');
        line +=
            number_text(p.defined_w) + " x " + number_text(p.defined_h) + " " + std::string(p.unit);
        line.append(line.size() < 36 ? 36 - line.size() : 1, ' ');
        line += number_text(p.width_pt) + " x " + number_text(p.height_pt) + " pt\n";
        out += line;
    }
    return out;
}

}  // namespace vellix::cli
