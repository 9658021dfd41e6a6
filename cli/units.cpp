// Paper names, WxH sizes with units, percentages and counts.
#include "units.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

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
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Points per unit; 0 when the text names no unit we know.
double unit_scale(std::string_view unit) {
    if (unit.empty() || equals_nocase(unit, "pt")) return 1.0;
    if (equals_nocase(unit, "mm")) return 72.0 / 25.4;
    if (equals_nocase(unit, "in")) return 72.0;
    return 0.0;
}

struct Length {
    double value;
    std::string_view unit;
};

std::optional<Length> split_length(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && !is_digit(s[n - 1]) && s[n - 1] != '.') --n;
    const auto v = parse_decimal(s.substr(0, n));
    if (!v) return std::nullopt;
    return Length{*v, s.substr(n)};
}

// A point value the library can take as a float: finite and above zero after
// the narrowing too.
std::optional<float> to_points(double v, double scale) {
    const double pt = v * scale;
    if (!(pt > 0) || pt > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    const auto f = static_cast<float>(pt);
    if (!(f > 0)) return std::nullopt;
    return f;
}

}  // namespace

std::optional<int> parse_paper(std::string_view s) {
    static constexpr std::array<std::string_view, 5> kNames = {"a4", "letter", "a3", "a5", "legal"};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (equals_nocase(s, kNames[i])) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<Box> parse_box(std::string_view s) {
    const auto x = s.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const auto w = split_length(s.substr(0, x));
    const auto h = split_length(s.substr(x + 1));
    if (!w || !h) return std::nullopt;
    const std::string_view w_unit = w->unit.empty() ? h->unit : w->unit;
    const double ws = unit_scale(w_unit), hs = unit_scale(h->unit);
    if (ws == 0.0 || hs == 0.0) return std::nullopt;
    const auto wp = to_points(w->value, ws), hp = to_points(h->value, hs);
    if (!wp || !hp) return std::nullopt;
    return Box{*wp, *hp};
}

std::optional<float> parse_percent(std::string_view s) {
    if (!s.empty() && s.back() == '%') s.remove_suffix(1);
    const auto v = parse_decimal(s);
    if (!v) return std::nullopt;
    return to_points(*v, 1.0);
}

std::optional<int> parse_int(std::string_view s, int lo, int hi) {
    int v = 0;
    if (s.empty() || !is_digit(s.front())) return std::nullopt;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

}  // namespace vellix::cli
