// Paper names, WxH sizes and lengths with units, percentages, counts and page
// ranges.
#include "units.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "base/format_number.h"
#include "paper_names.h"

namespace vellix::cli {
namespace {

// Independent of the locale, unlike tolower, so unit and paper names match the same way
// everywhere.
char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A plain decimal number: digits with an optional fraction. from_chars alone
// would also take "inf", "nan", exponents and a sign.
std::optional<double> parse_decimal(std::string_view s) {
    // Digits are counted on both sides of the point, so ".5" and "5." pass while a lone "." does
    // not. Anything left over, such as the "e3" of "1e3", fails the length check.
    std::size_t i = 0, digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0 || i != s.size()) return std::nullopt;
    double v = 0;
    // Digits alone can still overflow a double; from_chars then reports an error and the text is
    // refused.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

struct Unit {
    std::string_view name;
    double points;
};
// A point is 1/72 inch and an inch is 25.4 mm, so 210 mm is 210 * 72 / 25.4 = 595.28 pt.
constexpr std::array<Unit, 4> kUnits = {
    {{"pt", 1.0}, {"mm", 72.0 / 25.4}, {"cm", 72.0 / 2.54}, {"in", 72.0}}};

// Points per unit; nothing when the text names no unit we know.
std::optional<double> unit_points(std::string_view unit) {
    for (const Unit& u : kUnits)
        if (equals_nocase(unit, u.name)) return u.points;
    return std::nullopt;
}

// The unit's own spelling ("MM" is "mm").
std::string_view unit_name(std::string_view unit) {
    for (const Unit& u : kUnits)
        if (equals_nocase(unit, u.name)) return u.name;
    return "pt";
}

struct Length {
    double value;
    std::string_view unit;  // as written, maybe empty
};

// Walks back from the end to the last digit or point: "8.5in" splits into 8.5 and "in". Spaces are
// not trimmed, so "10 mm" has the unit " mm", which unit_points does not know. The unit is a view
// into s and must not outlive its text.
std::optional<Length> split_length(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && !is_digit(s[n - 1]) && s[n - 1] != '.') --n;
    const auto v = parse_decimal(s.substr(0, n));
    if (!v) return std::nullopt;
    return Length{*v, s.substr(n)};
}

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// The unit a size written without one most likely meant: the one that makes
// it nearest to a named paper (8.5x11 in, 210x297 mm, 21x29.7 cm, 612x792
// pt), among the units that give a page a reader can draw; else inches for
// small numbers and points for the rest.
struct UnitGuess {
    std::string_view unit;
    const NamedPaper* paper = nullptr;
    bool turned = false;
    bool exact = false;  // within the report's tolerance, not only near
};
UnitGuess likely_unit(double w, double h) {
    UnitGuess best{(w < 30 && h < 30) ? "in" : "pt"};
    double best_d = 0.02;
    for (const std::string_view name : {"pt", "mm", "cm", "in"}) {
        const double k = *unit_points(name);
        if (w * k < kMinSidePt || h * k < kMinSidePt || w * k > kMaxSidePt || h * k > kMaxSidePt)
            continue;
        bool turned = false;
        const NamedPaper* p = paper_of_size(w * k, h * k, best_d, turned);
        if (!p) continue;
        const double pw = turned ? p->height_pt : p->width_pt;
        const double ph = turned ? p->width_pt : p->height_pt;
        best_d = std::max(std::fabs(w * k - pw) / pw, std::fabs(h * k - ph) / ph);
        const bool exact = std::fabs(w * k - pw) < kPaperMatchTolerance &&
                           std::fabs(h * k - ph) < kPaperMatchTolerance;
        best = {name, p, turned, exact};
    }
    return best;
}

std::optional<std::string> side_problem(double pt) {
    if (pt < kMinSidePt) return fmt_plain(pt) + " pt is smaller than the smallest page side, 3 pt";
    if (pt > kMaxSidePt)
        return fmt_plain(pt) + " pt is larger than the largest page side, 14400 pt (200 in)";
    return std::nullopt;
}

}  // namespace

std::string in_unit(double pt, std::string_view unit) {
    const double steps = unit == "mm" ? 10 : 100;
    const double v = std::round(pt / unit_points(unit).value_or(1.0) * steps) / steps;
    return fmt_plain(v == 0 ? 0.0 : v);
}

Parsed<PaperBox> parse_paper(std::string_view s) {
    // The name as written first: "Legal" ends in an L of its own.
    const NamedPaper* p = find_named_paper(s);
    std::optional<bool> landscape;
    if (!p) {
        static constexpr std::pair<std::string_view, bool> kEndings[] = {
            {"landscape", true}, {"portrait", false}, {"l", true}, {"p", false}};
        for (const auto& [tail, turned] : kEndings) {
            if (s.size() > tail.size() && equals_nocase(s.substr(s.size() - tail.size()), tail)) {
                p = find_named_paper(s.substr(0, s.size() - tail.size()));
                if (p) {
                    landscape = turned;
                    break;
                }
            }
        }
    }
    if (!p) {
        std::string why = "unknown paper";
        const auto near = near_paper_names(s);
        for (std::size_t i = 0; i < near.size(); ++i)
            why.append(i == 0                 ? "; did you mean "
                       : i + 1 == near.size() ? " or "
                                              : ", ")
                .append(near[i]);
        return why + (near.empty() ? "" : "?") + " (--paper help lists the names)";
    }
    PaperBox box{p->width_pt, p->height_pt, p->unit};
    if (landscape) {
        const double shorter = std::min(box.width_pt, box.height_pt);
        const double longer = std::max(box.width_pt, box.height_pt);
        box = *landscape ? PaperBox{longer, shorter, p->unit} : PaperBox{shorter, longer, p->unit};
    }
    return box;
}

std::string paper_names() {
    std::string out;
    for (const NamedPaper& p : named_papers()) out.append(out.empty() ? "" : ", ").append(p.name);
    return out;
}

Parsed<PaperBox> parse_size(std::string_view s) {
    const auto x = s.find_first_of("xX");
    if (x == std::string_view::npos) return std::string("expected WxH, e.g. 210x297mm or 8.5x11in");
    const auto w = split_length(s.substr(0, x));
    const auto h = split_length(s.substr(x + 1));
    if (!w || !h) return std::string("expected WxH, e.g. 210x297mm or 8.5x11in");
    if (w->unit.empty() && h->unit.empty()) {
        const UnitGuess g = likely_unit(w->value, h->value);
        const std::string meant = std::string(s) + std::string(g.unit);
        return "no unit; did you mean " + meant + "?" +
               (g.paper ? " (" + meant + (g.exact ? " is " : " is near ") +
                              std::string(g.paper->name) + (g.turned ? " landscape)" : ")")
                        : "");
    }
    const std::string_view wu = w->unit.empty() ? h->unit : w->unit;
    const std::string_view hu = h->unit.empty() ? w->unit : h->unit;
    const auto wk = unit_points(wu), hk = unit_points(hu);
    if (!wk || !hk) return "unknown unit " + quoted(wk ? hu : wu) + "; units are pt, mm, cm and in";
    const PaperBox box{w->value * *wk, h->value * *hk, unit_name(wu)};
    for (const double side : {box.width_pt, box.height_pt})
        if (auto why = side_problem(side)) return *why;
    return box;
}

Parsed<double> parse_length(std::string_view s) {
    const auto l = split_length(s);
    if (!l) return std::string("expected a length such as 10mm, 0.5in or 36pt");
    if (l->unit.empty()) {
        if (l->value == 0) return 0.0;
        return "no unit; did you mean " + std::string(s) + "mm or " + std::string(s) + "pt?";
    }
    const auto k = unit_points(l->unit);
    if (!k) return "unknown unit " + quoted(l->unit) + "; units are pt, mm, cm and in";
    const double pt = l->value * *k;
    if (pt > kMaxSidePt) return fmt_plain(pt) + " pt is larger than the largest page side";
    return pt;
}

Parsed<std::vector<double>> parse_margins(std::string_view s) {
    std::vector<double> out;
    std::size_t i = 0;
    // i may equal the size after a trailing separator; substr then gives an empty part, and the
    // loop ends below.
    while (i <= s.size()) {
        const std::size_t end = s.find_first_of(", ", i);
        const std::string_view part = s.substr(i, end == std::string_view::npos ? end : end - i);
        // Empty parts are skipped, so "10mm, 5mm" with comma and space yields two lengths, not
        // three.
        if (!part.empty()) {
            const auto v = parse_length(part);
            if (const auto* why = std::get_if<std::string>(&v)) return *why;
            out.push_back(std::get<double>(v));
        }
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    // One length is used for all four sides. Two, three or no lengths are refused.
    if (out.size() == 1) out.assign(4, out[0]);
    if (out.size() != 4) return std::string("expected one length, or four: top,right,bottom,left");
    return out;
}

Parsed<double> parse_percent(std::string_view s) {
    // One percent sign is optional; a second would fail as part of the number.
    if (!s.empty() && s.back() == '%') s.remove_suffix(1);
    const auto v = parse_decimal(s);
    // The upper bound keeps the value within the range of a float.
    if (!v || !(*v > 0) || *v > static_cast<double>(std::numeric_limits<float>::max()))
        return std::string("expected a percentage greater than zero, e.g. 50 or 141.4");
    return *v;
}

std::optional<int> parse_int(std::string_view s, int lo, int hi) {
    int v = 0;
    // from_chars would accept a leading minus, so the first character must be a digit. Trailing
    // text, overflow and values outside lo to hi all give nothing.
    if (s.empty() || !is_digit(s.front())) return std::nullopt;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

Parsed<PageRange> parse_pages(std::string_view s) {
    static constexpr int kMaxPage = 1'000'000'000;
    const std::string expected = "expected pages such as 1-3,7,10-z (z is the last page)";
    const auto page = [&](std::string_view t) -> std::optional<std::int64_t> {
        // The page count is not known yet, so 0 stands for the last page until resolve replaces
        // it. A typed 0 cannot be mistaken for it, because the lower limit below is 1.
        if (t == "z" || t == "Z") return 0;
        const auto n = parse_int(t, 1, kMaxPage);
        if (!n) return std::nullopt;
        return *n;
    };
    PageRange r;
    std::size_t i = 0;
    for (;;) {
        const std::size_t comma = s.find(',', i);
        const std::string_view part =
            s.substr(i, comma == std::string_view::npos ? comma : comma - i);
        const std::size_t dash = part.find('-');
        std::optional<std::int64_t> from, to;
        if (dash == std::string_view::npos) {
            from = to = page(part);
        } else {
            // An open end is filled in: "-5" means 1 to 5 and "5-" means 5 to the last page. A
            // lone "-" is refused by the reset below, and an empty part, as in "1,,3", by page().
            from = dash == 0 ? std::optional<std::int64_t>(1) : page(part.substr(0, dash));
            to = dash + 1 == part.size() ? std::optional<std::int64_t>(0)
                                         : page(part.substr(dash + 1));
            if (dash == 0 && dash + 1 == part.size()) from.reset();
        }
        if (!from || !to) return expected;
        r.spans.push_back({*from, *to});
        if (comma == std::string_view::npos) break;
        i = comma + 1;
    }
    return r;
}

}  // namespace vellix::cli
