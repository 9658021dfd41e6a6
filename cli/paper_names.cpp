// The command's reading of paper names: spellings, near misses, sizes, and
// the list --paper help prints.
#include "paper_names.h"

#include <algorithm>
#include <cmath>

#include "base/format_number.h"
#include "job/papers.h"
#include "nearest.h"

namespace vellix::cli {
namespace {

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
    for (const NamedPaper& p : named_papers())
        if ((!us_only || p.us) && key == key_of(p.name)) return &p;
    // The report's own name for 2A0.
    if (!us_only && key == "4a") return find_named_paper("2A0");
    return nullptr;
}

}  // namespace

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
    for (const NamedPaper& p : named_papers()) {
        const std::size_t d = edit_distance(key, key_of(p.name));
        if (d <= std::max<std::size_t>(1, key.size() / 3)) scored.emplace_back(d, p.name);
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
        line += fmt_plain(p.defined_w) + " x " + fmt_plain(p.defined_h) + " " + std::string(p.unit);
        line.append(line.size() < 36 ? 36 - line.size() : 1, ' ');
        line += fmt_plain(p.width_pt) + " x " + fmt_plain(p.height_pt) + " pt\n";
        out += line;
    }
    return out;
}

}  // namespace vellix::cli
