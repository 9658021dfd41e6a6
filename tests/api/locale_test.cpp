// Numbers in the output file, the report and the messages are those of the
// "C" locale even when the host has set one with a decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "support/fixture.h"
#include "vellix.h"

namespace {

// Runs the library under a German locale and checks that numbers still come out with points. SetUp
// switches the process-wide locale and proves that printf now writes commas, without which the
// test could pass for the wrong reason; TearDown goes back to "C" so that later tests are not
// affected.
class DecimalComma : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (localedef -i de_DE -f UTF-8 "
                            "de_DE.UTF-8)";
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 0.5);
        ASSERT_STREQ(buf, "0,5") << "the locale should print a decimal comma";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(DecimalComma, FileReportAndMessagesUsePoints) {
    vtest::TempDir dir;
    const std::string in =
        dir.file("in.pdf", vtest::one_page_pdf("/MediaBox [0 0 595.28 841.89] /Rotate 90"));
    const std::string out = dir.join("out.pdf");

    ASSERT_EQ(vellix_to_size(in.c_str(), out.c_str(), 2), 1) << vellix_last_error();
    const std::string pdf = vtest::read_file(out);
    EXPECT_NE(pdf.find("/MediaBox [0 0 841.8900 1190.5500]"), std::string::npos);
    // The matrix for /Rotate 90 sends (x, y) to (y, 595.28 - x), so the 595.28 by 841.89 page
    // comes to lie 841.89 wide and 595.28 high.
    EXPECT_NE(pdf.find("/Matrix [0 -1 1 0 0 595.2800]"), std::string::npos);
    // A comma anywhere in the file fails this, which also catches numbers the two searches above
    // do not look at.
    EXPECT_EQ(pdf.find(','), std::string::npos);

    const char* r = vellix_page_size(in.c_str(), 1);
    ASSERT_NE(r, nullptr) << vellix_last_error();
    EXPECT_STREQ(r, "{\"width_pt\":841.8900,\"height_pt\":595.2800,\"page\":1,\"size\":\"A4\"}");

    // These arguments are exact in binary, so the expected text depends on the decimal sign and
    // not on rounding.
    EXPECT_EQ(vellix_percent(in.c_str(), out.c_str(), -12.5f), 0);
    EXPECT_STREQ(vellix_last_error(), "percent must be > 0 (got -12.5)");
    EXPECT_EQ(vellix_custom(in.c_str(), out.c_str(), 0.25f, -1.5f), 0);
    EXPECT_STREQ(vellix_last_error(), "width_pt and height_pt must both be > 0 (got 0.25 x -1.5)");
}

}  // namespace
