// The page-size report: its messages, the displayed size under own and
// inherited rotation, the paper matching rule and the report's lifetime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture.h"
#include "vellix.h"

namespace {

// A catalog, a root /Pages node with the given entries, and one page.
std::string one_page(const std::string& page_entries, const std::string& root_entries = "") {
    // root_entries go on the /Pages node, so a /Rotate given there reaches the page by
    // inheritance, while page_entries belong to the page itself.
    return vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + root_entries + " >>"},
        {3, "<< /Type /Page /Parent 2 0 R " + page_entries + " >>"},
    });
}

std::string three_pages() {
    // The three sizes differ, so a report for the wrong page shows up as wrong numbers.
    return vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1224 792] >>"},
        {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] >>"},
    });
}

// w and h are text, not numbers, so that the printed form is checked as well: whole values such as
// 612 have no decimals, others have four, as in 595.2800.
std::string json(const char* w, const char* h, int page, const char* size) {
    return std::string("{\"width_pt\":") + w + ",\"height_pt\":" + h +
           ",\"page\":" + std::to_string(page) + ",\"size\":\"" + size + "\"}";
}

TEST(PageSize, Reports) {
    struct Case {
        const char* name;
        std::string pdf;
        int page;
        std::string report;
    };
    // A size matches when both sides, in either orientation, are less than 2 points from the
    // paper's. 614 is exactly 2 from Letter's 612 and fails; 613.5 by 793.5 is 1.5 off on both
    // sides and passes, though the sum is 3. Rotations count modulo 360, so 450 acts as 90 and -90
    // as 270, and both swap the sides. Sides are differences of the box corners: 640 - 100 = 540
    // and 670 - (-50) = 720.
    const std::vector<Case> cases = {
        {"letter", one_page("/MediaBox [0 0 612 792]"), 1, json("612", "792", 1, "Letter")},
        {"A4 exactly", one_page("/MediaBox [0 0 595.28 841.89]"), 1,
         json("595.2800", "841.8900", 1, "A4")},
        {"A4 within 0.28", one_page("/MediaBox [0 0 595 842]"), 1, json("595", "842", 1, "A4")},
        {"own quarter turn matches landscape", one_page("/MediaBox [0 0 595 842] /Rotate 90"), 1,
         json("842", "595", 1, "A4")},
        {"inherited 270 swaps", one_page("/MediaBox [0 0 612 792]", "/Rotate 270"), 1,
         json("792", "612", 1, "Letter")},
        {"own 0 overrides inherited 90",
         one_page("/MediaBox [0 0 612 792] /Rotate 0", "/Rotate 90"), 1,
         json("612", "792", 1, "Letter")},
        {"own 450 is a quarter turn", one_page("/MediaBox [0 0 612 792] /Rotate 450"), 1,
         json("792", "612", 1, "Letter")},
        {"own -90 is a quarter turn", one_page("/MediaBox [0 0 612 792] /Rotate -90"), 1,
         json("792", "612", 1, "Letter")},
        {"own -180 overrides inherited 90",
         one_page("/MediaBox [0 0 612 792] /Rotate -180", "/Rotate 90"), 1,
         json("612", "792", 1, "Letter")},
        {"own 180 does not swap", one_page("/MediaBox [0 0 612 792] /Rotate 180"), 1,
         json("612", "792", 1, "Letter")},
        {"square is custom", one_page("/MediaBox [0 0 500 500]"), 1,
         json("500", "500", 1, "Custom")},
        {"distance 1 matches", one_page("/MediaBox [0 0 612.5 791]"), 1,
         json("612.5000", "791", 1, "Letter")},
        {"distance exactly 2 does not", one_page("/MediaBox [0 0 614 792]"), 1,
         json("614", "792", 1, "Custom")},
        {"the tolerance is per side, not summed", one_page("/MediaBox [0 0 613.5 793.5]"), 1,
         json("613.5000", "793.5000", 1, "Letter")},
        {"origin does not matter", one_page("/MediaBox [100 -50 640 670]"), 1,
         json("540", "720", 1, "Executive")},
        {"A0 height", one_page("/MediaBox [0 0 2383.94 3369.39]"), 1,
         json("2383.9400", "3369.3900", 1, "A0")},
        {"4A", one_page("/MediaBox [0 0 3369.39 4767.17]"), 1,
         json("3369.3900", "4767.1700", 1, "4A")},
        {"B5", one_page("/MediaBox [0 0 498.9 708.66]"), 1, json("498.9000", "708.6600", 1, "B5")},
        {"landscape tabloid", three_pages(), 2, json("1224", "792", 2, "Tabloid")},
        {"third page", three_pages(), 3, json("10", "20", 3, "Custom")},
    };
    vtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name; the file is written again before each call.
        const std::string path = dir.file("in.pdf", c.pdf);
        vellix_percent(nullptr, nullptr, 1);  // leaves a message behind
        const char* r = vellix_page_size(path.c_str(), c.page);
        ASSERT_NE(r, nullptr) << vellix_last_error();
        // One side is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(r, c.report);
        // The message planted above has to be gone: a successful report empties the error text.
        EXPECT_STREQ(vellix_last_error(), "");
    }
}

TEST(PageSize, Messages) {
    vtest::TempDir dir;
    const std::string one = dir.file("one.pdf", one_page("/MediaBox [0 0 612 792]"));
    const std::string three = dir.file("three.pdf", three_pages());
    const std::string absent = dir.join("absent.pdf");
    struct Case {
        const char* name;
        const char* path;
        int page;
        std::string message;
    };
    // The noun follows the page count: 1 page, 3 pages. The null path comes with a valid page
    // number, so the path is what that case fails on.
    const Case cases[] = {
        {"null path", nullptr, 1, "NULL path argument"},
        // No file is read before the page number is checked.
        {"page 0", absent.c_str(), 0, "page must be >= 1 (got 0)"},
        {"page -3", absent.c_str(), -3, "page must be >= 1 (got -3)"},
        {"load failure", absent.c_str(), 1, "cannot open " + absent},
        {"one page", one.c_str(), 2, "page 2 out of range (document has 1 page)"},
        {"three pages", three.c_str(), 5, "page 5 out of range (document has 3 pages)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vellix_page_size(c.path, c.page), nullptr);
        EXPECT_EQ(vellix_last_error(), c.message);
    }
}

TEST(PageSize, ReportOutlivesLaterFailures) {
    vtest::TempDir dir;
    const std::string three = dir.file("three.pdf", three_pages());
    const char* first = vellix_page_size(three.c_str(), 2);
    ASSERT_NE(first, nullptr);
    const std::string kept = first;
    // This call fails after loading, on the page number, and the next fails on loading; neither
    // may disturb the earlier report.
    EXPECT_EQ(vellix_page_size(three.c_str(), 9), nullptr);
    EXPECT_EQ(vellix_page_size(dir.join("absent.pdf").c_str(), 1), nullptr);
    EXPECT_EQ(first, kept);
    // The next success reuses the same text.
    EXPECT_EQ(vellix_page_size(three.c_str(), 1), first);
    // The pointer is unchanged but its text is now page 1's, so a caller that wants to keep a
    // report must copy it before the next success.
    EXPECT_EQ(std::string(first), json("612", "792", 1, "Letter"));
}

}  // namespace
