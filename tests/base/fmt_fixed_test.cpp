// The four-decimal number texts against printf's "%.4f" where rounding is
// hardest: exact halves at the fifth decimal (rounded to even), values a unit
// in the last place either side of a carry into the whole part, negative
// values that round to zero, and random values of every magnitude from
// 2^-60 to 10^15, which cross the bounds of the exact fast path.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "base/format_number.h"

namespace {

std::string printf_fixed(double v) {
    char out[512];
    std::snprintf(out, sizeof out, "%.4f", v);
    return out;
}

void expect_like_printf(double v) {
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) return;  // the whole-number form
    ASSERT_EQ(vellix::fmt_f(v), printf_fixed(v)) << "value " << std::hexfloat << v;
}

TEST(FmtFixed, RoundsLikePrintfAtTheHardCases) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // n / 2^5 has an exact fifth decimal of 5 for odd n (0.03125, ...).
    for (int n = -4000; n <= 4000; ++n) {
        expect_like_printf(n / 32.0);
        expect_like_printf(n / 32.0 + 1e9);
        expect_like_printf(std::ldexp(n, -15));
    }
    for (double whole : {0.0, 1.0, 9.0, 99.0, 595.0, 123456789.0, 99999999999999.0}) {
        for (double near :
             {whole + 0.99995, whole + 0.00005, whole + 0.99994999, -whole - 0.99995}) {
            double v = near;
            for (int step = 0; step < 3; ++step) v = std::nextafter(v, -1e300);
            for (int step = 0; step < 7; ++step, v = std::nextafter(v, 1e300))
                expect_like_printf(v);
        }
    }
    for (double tiny : {-0.00001, -0.00004999, -0.00005, -0.00005001, 1e-300, -1e-300, 4e-320})
        expect_like_printf(tiny);
}

TEST(FmtFixed, AgreesWithPrintfAcrossMagnitudes) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-60, 50);
    for (int i = 0; i < 200000; ++i) expect_like_printf(std::ldexp(mantissa(rng), exponent(rng)));
}

}  // namespace
