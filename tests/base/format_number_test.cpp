// Number texts: fmt_f's two forms, and agreement with printf in the "C"
// locale whatever locale the process has set.
#include "base/format_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using vellix::fmt_f;
using vellix::fmt_g;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The largest double takes 309 digits before the point, so 512 bytes hold any "%.4f" text uncut.
// The decimal sign follows the current locale, so callers that need a point must set "C" first.
std::string printf_text(const char* format, double v) {
    char out[512];
    std::snprintf(out, sizeof out, format, v);
    return out;
}

// fmt_f as printf defines it: "%ld" for whole numbers below 10^15, else
// "%.4f", cut to 63 characters.
std::string printf_fmt_f(double v) {
    char out[64];
    // The range test comes first and is false for infinities and NaN, so only values that fit a
    // 64-bit long reach the cast. Negative zero passes and prints as "0", because an integer has
    // no signed zero.
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
        std::snprintf(out, sizeof out, "%ld", static_cast<long>(v));
    } else {
        std::snprintf(out, sizeof out, "%.4f", v);
    }
    return out;
}

TEST(FmtF, WholeNumbersAndFourDecimals) {
    struct Case {
        double v;
        const char* want;
    };
    // The bound of the whole-number form is exclusive, so 1e15 already gets decimals. A small
    // negative such as -2.5e-5 keeps its sign as "-0.0000", while -0.0 takes the whole-number
    // form. 1.999999 carries into the whole part.
    const Case cases[] = {
        {612, "612"},
        {595.28, "595.2800"},
        {-3, "-3"},
        {0.5, "0.5000"},
        {-0.0, "0"},
        {0, "0"},
        {999999999999999, "999999999999999"},
        {-999999999999999, "-999999999999999"},
        {1e15, "1000000000000000.0000"},
        {-1e15, "-1000000000000000.0000"},
        {-2.5e-5, "-0.0000"},
        {4e-5, "0.0000"},
        {0.00005, "0.0001"},
        {841.89, "841.8900"},
        {1.99994, "1.9999"},
        {1.999999, "2.0000"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {kNaN, "nan"},
        {-kNaN, "-nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt_f(c.v), c.want) << c.want;
}

TEST(FmtF, HugeValuesAreCutAt63Characters) {
    for (double v : {1e300, -1e300, std::numeric_limits<double>::max(), 1e62 + 0.5}) {
        const std::string got = fmt_f(v);
        EXPECT_LE(got.size(), 63u) << v;
        // 1e300 has 301 digits before its point, so the cut text is digits only; for -1e300 the
        // sign uses one of the 63 places.
        EXPECT_EQ(got, printf_text("%.4f", v).substr(0, 63)) << v;
    }
}

// Values of every kind the writer prints: page sizes, scales, matrices.
std::vector<double> sample_values() {
    // Several values sit where "%g" changes form at six digits: 999999.4 prints as 999999 but
    // 999999.5 as 1e+06, and 0.0001 stays fixed while 0.00001 becomes 1e-05.
    std::vector<double> vs = {0.0,   -0.0, 1e-320,   5e-324,   0.0001,   0.00001, 0.000099999,
                              0.5,   1.0,  99999.95, 999999.4, 999999.5, 1e6,     123456.5,
                              1e15,  1e16, 1e100,    -1e-100,  kInf,     -kInf,   kNaN,
                              -kNaN, 0.1,  2.5,      0.125,    1.00005,  612,     792};
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> exp10(-12, 20);
    // Exponents from -12 to 20 put values on both sides of the 10^15 bound in fmt_f.
    for (int i = 0; i < 4000; ++i) vs.push_back(mant(rng) * std::pow(10.0, exp10(rng)));
    // Values with at most two decimals, between -1000 and 1000.
    for (int i = 0; i < 1000; ++i) vs.push_back(std::round(mant(rng) * 1e4) / 100.0);
    for (int i = 0; i < 500; ++i) {
        double d;
        // Random bit patterns reach magnitudes the scaled values above do not, and can also be NaN
        // or subnormal.
        const std::uint64_t bits = rng();
        std::memcpy(&d, &bits, sizeof d);
        vs.push_back(d);
    }
    return vs;
}

TEST(FmtF, AgreesWithPrintfInTheCLocale) {
    std::setlocale(LC_ALL, "C");
    // The results are compared as texts, so NaN can match itself. "%a" names the exact double on
    // failure, where a rounded decimal might not.
    for (double v : sample_values()) EXPECT_EQ(fmt_f(v), printf_fmt_f(v)) << printf_text("%a", v);
}

TEST(FmtG, AgreesWithPrintfInTheCLocale) {
    std::setlocale(LC_ALL, "C");
    for (double v : sample_values())
        EXPECT_EQ(fmt_g(v), printf_text("%g", v)) << printf_text("%a", v);
}

TEST(FmtLd, Integers) {
    struct Case {
        std::int64_t v;
        const char* ld;
    };
    // INT64_MIN has no positive counterpart in 64 bits, so negating it before printing the digits
    // would overflow.
    const Case cases[] = {
        {0, "0"},
        {17, "17"},
        {-5, "-5"},
        {1234567890, "1234567890"},
        {12345678901, "12345678901"},
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const Case& c : cases) EXPECT_EQ(vellix::fmt_ld(c.v), c.ld);
}

// A host with a decimal comma: printf follows it, our texts must not.
TEST(NumberTexts, IgnoreADecimalCommaLocale) {
    const std::vector<double> vs = sample_values();
    // The wanted texts must be made before the locale changes, since printf would write commas
    // into them afterwards.
    std::setlocale(LC_ALL, "C");
    std::vector<std::string> want_f, want_g;
    for (double v : vs) {
        want_f.push_back(printf_fmt_f(v));
        want_g.push_back(printf_text("%g", v));
    }
    const char* name = nullptr;
    // Systems spell the name of this locale differently. A failed setlocale changes nothing, so
    // the skip below leaves the process in "C".
    for (const char* n : {"de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_ALL, n)) {
            name = n;
            break;
        }
    }
    if (!name) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (localedef -i de_DE -f UTF-8)";
    const bool comma = printf_text("%.1f", 0.5) == "0,5";
    std::vector<std::string> got_f, got_g;
    for (double v : vs) {
        got_f.push_back(fmt_f(v));
        got_g.push_back(fmt_g(v));
    }
    // "C" is restored before the first assertion, because a failed ASSERT returns at once and
    // would leave the comma locale set for later tests.
    std::setlocale(LC_ALL, "C");
    // If the locale printed a point after all, the comparisons would pass without proving
    // anything.
    ASSERT_TRUE(comma) << name << " is set but prints no decimal comma";
    for (std::size_t i = 0; i < vs.size(); ++i) {
        ASSERT_EQ(got_f[i], want_f[i]) << printf_text("%a", vs[i]);
        ASSERT_EQ(got_g[i], want_g[i]) << printf_text("%a", vs[i]);
    }
}

}  // namespace
