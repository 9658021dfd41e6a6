// Paper names, WxH sizes and lengths with units, percentages, counts and page
// ranges.
#include "units.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "base/format_number.h"
#include "job/papers.h"

namespace vellix::cli {
namespace {

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

bool ends_with_nocase(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && equals_nocase(s.substr(s.size() - tail.size()), tail);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A plain decimal number: digits with an optional fraction. from_chars alone
// would also take "inf", "nan", exponents and a sign.
std::optional<double> parse_decimal(std::string_view s) {
    std::size_t i = 0, digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0 || i != s.size()) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

struct Unit {
    std::string_view name;
    double points;
};
constexpr std::array<Unit, 4> kUnits = {
    {{"pt", 1.0}, {"mm", 72.0 / 25.4}, {"cm", 72.0 / 2.54}, {"in", 72.0}}};

// Points per unit; nothing when the text names no unit we know.
std::optional<double> unit_points(std::string_view unit) {
    for (const Unit& u : kUnits)
        if (equals_nocase(unit, u.name)) return u.points;
    return std::nullopt;
}

struct Length {
    double value;
    std::string_view unit;  // as written, maybe empty
};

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

// Whether w x h points is a named paper, either way up, within 2 percent.
bool near_paper(double w, double h) {
    for (const NamedPaper& p : known_papers()) {
        if (!p.reported) continue;
        for (const auto& [pw, ph] :
             {std::pair{p.width_pt, p.height_pt}, std::pair{p.height_pt, p.width_pt}}) {
            if (std::fabs(w - pw) <= pw * 0.02 && std::fabs(h - ph) <= ph * 0.02) return true;
        }
    }
    return false;
}

// The unit a size written without one most likely meant: the one that makes
// it a known paper (8.5x11 in, 210x297 mm, 21x29.7 cm, 612x792 pt), else
// inches for small numbers and points for the rest.
std::string_view likely_unit(double w, double h) {
    for (const std::string_view name : {"in", "cm", "mm", "pt"}) {
        const double k = *unit_points(name);
        if (near_paper(w * k, h * k)) return name;
    }
    return (w < 30 && h < 30) ? "in" : "pt";
}

std::optional<std::string> side_problem(double pt) {
    if (pt < kMinSidePt) return fmt_plain(pt) + " pt is smaller than the smallest page side, 1 pt";
    if (pt > kMaxSidePt)
        return fmt_plain(pt) + " pt is larger than the largest page side, 14400 pt (200 in)";
    return std::nullopt;
}

}  // namespace

Parsed<PaperBox> parse_paper(std::string_view s) {
    bool turned = false;
    for (const std::string_view tail : {"-landscape", "-l"}) {
        if (ends_with_nocase(s, tail) && s.size() > tail.size()) {
            s.remove_suffix(tail.size());
            turned = true;
            break;
        }
    }
    std::optional<PaperBox> box;
    for (const NamedPaper& p : known_papers())
        if (equals_nocase(s, p.name)) box = PaperBox{p.width_pt, p.height_pt};
    if (!box) return "unknown paper; known: " + paper_names() + " (add -l for landscape)";
    if (turned) {
        const double shorter = std::min(box->width_pt, box->height_pt);
        const double longer = std::max(box->width_pt, box->height_pt);
        box = PaperBox{longer, shorter};
    }
    return *box;
}

std::string paper_names() {
    std::string out;
    for (const NamedPaper& p : known_papers()) out.append(out.empty() ? "" : ", ").append(p.name);
    return out;
}

Parsed<PaperBox> parse_size(std::string_view s) {
    const auto x = s.find_first_of("xX");
    if (x == std::string_view::npos) return std::string("expected WxH, e.g. 210x297mm or 8.5x11in");
    const auto w = split_length(s.substr(0, x));
    const auto h = split_length(s.substr(x + 1));
    if (!w || !h) return std::string("expected WxH, e.g. 210x297mm or 8.5x11in");
    if (w->unit.empty() && h->unit.empty())
        return "no unit; did you mean " + std::string(s) +
               std::string(likely_unit(w->value, h->value)) + "?";
    const std::string_view wu = w->unit.empty() ? h->unit : w->unit;
    const std::string_view hu = h->unit.empty() ? w->unit : h->unit;
    const auto wk = unit_points(wu), hk = unit_points(hu);
    if (!wk || !hk) return "unknown unit " + quoted(wk ? hu : wu) + "; units are pt, mm, cm and in";
    const PaperBox box{w->value * *wk, h->value * *hk};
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
    while (i <= s.size()) {
        const std::size_t end = s.find_first_of(", ", i);
        const std::string_view part = s.substr(i, end == std::string_view::npos ? end : end - i);
        if (!part.empty()) {
            const auto v = parse_length(part);
            if (const auto* why = std::get_if<std::string>(&v)) return *why;
            out.push_back(std::get<double>(v));
        }
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    if (out.size() == 1) out.assign(4, out[0]);
    if (out.size() != 4) return std::string("expected one length, or four: top,right,bottom,left");
    return out;
}

Parsed<double> parse_percent(std::string_view s) {
    if (!s.empty() && s.back() == '%') s.remove_suffix(1);
    const auto v = parse_decimal(s);
    if (!v || !(*v > 0) || *v > static_cast<double>(std::numeric_limits<float>::max()))
        return std::string("expected a percentage greater than zero, e.g. 50 or 141.4");
    return *v;
}

std::optional<int> parse_int(std::string_view s, int lo, int hi) {
    int v = 0;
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
