// The three scaling calls: their argument checks and messages, the targets
// they hand on, and the error text after success.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "support/fixture.h"
#include "vellix.h"

namespace {

// Drives vellix_to_size, vellix_percent and vellix_custom through tables of cases, which pair a
// call, held as a lambda, with the text expected from it. The three tests follow a call's
// progress: refusal on its arguments, refusal further on, and success, where the written file is
// read back. Success is 1 and failure 0, with the reason in vellix_last_error. The lambdas capture
// locals by reference, so a case must run inside the test that built it.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every argument check runs before the input is read: the input here does
// not exist, so a check that came later would report "cannot open".
TEST(ScalingCalls, ArgumentMessages) {
    vtest::TempDir dir;
    const std::string in_s = dir.join("absent.pdf"), out_s = dir.join("out.pdf");
    const char* in = in_s.c_str();
    const char* out = out_s.c_str();
    const std::string range =
        "target_size must be 0 (A4), 1 (Letter), 2 (A3), 3 (A5) or 4 (Legal) (got ";
    struct Case {
        const char* name;
        std::function<int()> call;
        std::string message;
    };
    // An ordering test on NaN is false, so a check written as value <= 0 would let it through; the
    // NaN cases hold the calls to refusing it. The expected numbers show the short form used in
    // messages: -1e-3f reads -0.001 and 1e-7f reads 1e-07. The case with a null path and code 7
    // breaks two rules at once and pins which message wins.
    const Case cases[] = {
        {"to_size null input", [&] { return vellix_to_size(nullptr, out, 0); },
         "NULL path argument"},
        {"to_size null output", [&] { return vellix_to_size(in, nullptr, 0); },
         "NULL path argument"},
        {"null path before bad code", [&] { return vellix_to_size(nullptr, out, 7); },
         "NULL path argument"},
        {"code 5", [&] { return vellix_to_size(in, out, 5); }, range + "5)"},
        {"code -1", [&] { return vellix_to_size(in, out, -1); }, range + "-1)"},
        {"percent null output", [&] { return vellix_percent(in, nullptr, 50); },
         "NULL path argument"},
        {"percent 0", [&] { return vellix_percent(in, out, 0); }, "percent must be > 0 (got 0)"},
        {"percent -12.5", [&] { return vellix_percent(in, out, -12.5f); },
         "percent must be > 0 (got -12.5)"},
        {"percent NaN", [&] { return vellix_percent(in, out, kNaN); },
         "percent must be > 0 (got nan)"},
        {"percent -inf", [&] { return vellix_percent(in, out, -kInf); },
         "percent must be > 0 (got -inf)"},
        {"custom null input", [&] { return vellix_custom(nullptr, out, 1, 1); },
         "NULL path argument"},
        {"custom zero width", [&] { return vellix_custom(in, out, 0, 842); },
         "width_pt and height_pt must both be > 0 (got 0 x 842)"},
        {"custom negative height", [&] { return vellix_custom(in, out, 595.5f, -1e-3f); },
         "width_pt and height_pt must both be > 0 (got 595.5 x -0.001)"},
        {"custom NaN height", [&] { return vellix_custom(in, out, 1e-7f, kNaN); },
         "width_pt and height_pt must both be > 0 (got 1e-07 x nan)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(vellix_last_error(), c.message);
    }
    // A refused call must not leave an output file, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(out_s));
}

// Failures past the argument checks carry the message of the step that failed.
TEST(ScalingCalls, LaterFailures) {
    vtest::TempDir dir;
    const std::string in = dir.file("in.pdf", vtest::one_page_pdf("/MediaBox [0 0 612 792]"));
    const std::string absent = dir.join("absent.pdf"), out = dir.join("out.pdf");
    struct Case {
        const char* name;
        std::function<int()> call;
        std::string message;
    };
    const Case cases[] = {
        {"input missing", [&] { return vellix_to_size(absent.c_str(), out.c_str(), 0); },
         "cannot open " + absent},
        // +inf passes the calls' own checks and is refused by the writer's.
        {"infinite percent", [&] { return vellix_percent(in.c_str(), out.c_str(), kInf); },
         "invalid target dimensions"},
        {"infinite width", [&] { return vellix_custom(in.c_str(), out.c_str(), kInf, 842); },
         "invalid target dimensions"},
        // Positive but below a point: once written as a page of zero size.
        {"1e-30 pt", [&] { return vellix_custom(in.c_str(), out.c_str(), 1e-30f, 1e-30f); },
         "invalid target dimensions"},
        {"half a point wide", [&] { return vellix_custom(in.c_str(), out.c_str(), 0.5f, 842); },
         "invalid target dimensions"},
        // No reader need draw a side below 3 pt or above 14,400 pt; refused before the
        // input is read, so a missing input is not what fails.
        {"2.99 pt wide", [&] { return vellix_custom(in.c_str(), out.c_str(), 2.99f, 842); },
         "invalid target dimensions"},
        {"14401 pt high", [&] { return vellix_custom(in.c_str(), out.c_str(), 595, 14401); },
         "invalid target dimensions"},
        {"too small, input missing",
         [&] { return vellix_custom(absent.c_str(), out.c_str(), 1, 1); },
         "invalid target dimensions"},
        {"a percentage that leaves 0.6 pt",
         [&] { return vellix_percent(in.c_str(), out.c_str(), 0.1f); },
         "invalid target dimensions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(vellix_last_error(), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    // The bounds themselves are pages.
    EXPECT_EQ(vellix_custom(in.c_str(), out.c_str(), 3, 3), 1) << vellix_last_error();
    EXPECT_EQ(vellix_custom(in.c_str(), out.c_str(), 14400, 14400), 1) << vellix_last_error();
    EXPECT_EQ(vellix_percent(in.c_str(), out.c_str(), 0.2f), 1) << vellix_last_error();
}

std::string media_box_of_first_page(const std::string& pdf) {
    // Takes the first box in the file text, whatever object it belongs to; a file without one
    // gives an empty string, which matches no expected box.
    const auto at = pdf.find("/MediaBox [");
    if (at == std::string::npos) return {};
    // "/MediaBox [" is 11 characters long, so at + 11 is the first character inside the bracket.
    // In "/MediaBox [0 0 612 1008]" with at 0, the bracket closes at 23 and 12 characters are
    // taken.
    return pdf.substr(at + 11, pdf.find(']', at) - at - 11);
}

// The targets each call hands to the writer, seen in the new page's box.
TEST(ScalingCalls, TargetsReachThePage) {
    vtest::TempDir dir;
    const std::string in = dir.file("in.pdf", vtest::one_page_pdf("/MediaBox [0 0 612 792]"));
    // Wide enough that 33.3f / 100 and 0.333 print differently.
    const std::string huge =
        dir.file("huge.pdf", vtest::one_page_pdf("/MediaBox [0 0 100000000000000 100]"));
    const std::string out = dir.join("out.pdf");
    char widened[64];
    // 33.3f is really about 33.29999924. On a width of 1e14 that gives about 33299999237060.5
    // instead of 33300000000000, a gap that shows in print; on the height of 100 both come out as
    // 33.3000.
    std::snprintf(widened, sizeof widened, "%.4f 33.3000",
                  1e14 * (static_cast<double>(33.3f) / 100.0));
    struct Case {
        const char* name;
        std::function<int()> call;
        std::string box;
    };
    const Case cases[] = {
        {"A5", [&] { return vellix_to_size(in.c_str(), out.c_str(), 3); }, "0 0 419.5300 595.2800"},
        {"Legal", [&] { return vellix_to_size(in.c_str(), out.c_str(), 4); }, "0 0 612 1008"},
        {"50 percent", [&] { return vellix_percent(in.c_str(), out.c_str(), 50); }, "0 0 306 396"},
        {"33.3 percent widened before dividing",
         [&] { return vellix_percent(huge.c_str(), out.c_str(), 33.3f); },
         std::string("0 0 ") + widened},
        {"custom", [&] { return vellix_custom(in.c_str(), out.c_str(), 300.25f, 400); },
         "0 0 300.2500 400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vellix_init();
        EXPECT_EQ(vellix_percent(nullptr, nullptr, 1), 0);  // leaves a message behind
        EXPECT_EQ(c.call(), 1) << vellix_last_error();
        // Success has to empty the message that the failed call just before it left.
        EXPECT_STREQ(vellix_last_error(), "");
        // The output path is shared by the cases, so the file is read back here, before the next
        // case overwrites it.
        EXPECT_EQ(media_box_of_first_page(vtest::read_file(out)), c.box);
    }
}

}  // namespace
