// Strings decrypted where they stand: each plain string takes exactly the
// width of the encrypted one (hex first, then a literal escaping only what it
// must), a string that cannot fit is refused, and only a direct outermost
// /Length is set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt/same_width_strings.h"
#include "lex/string_bytes.h"

namespace {

using vellix::Bytes;

TEST(SameWidthStrings, PlainStringsTakeTheWidthTheyAreGiven) {
    struct Case {
        std::string plain;
        std::int64_t width;
        std::string out;  // empty: does not fit
    } cases[] = {
        {"AB", 6, "<4142>"},
        {"AB", 9, "<4142>   "},
        {"AB", 5, "(AB) "},
        {"a(b)c", 7, "(a(b)c)"},      // paired parentheses stand as they are
        {"a)b(c", 9, "(a\\)b\\(c)"},  // unpaired ones are escaped
        {"x\\y\r", 8, "(x\\\\y\\r)"},
        {"x\\y\r", 7, ""},
        {"", 2, "<>"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        std::string out = "keep";
        const bool fits = vellix::same_width_string(vellix::as_bytes(c.plain), c.width, out);
        EXPECT_EQ(fits, !c.out.empty()) << c.plain;
        if (!fits) continue;
        EXPECT_EQ(out, "keep" + c.out) << c.plain;
        // What a reader makes of it is the plain string again.
        std::string token = out.substr(4);
        while (token.back() == ' ') token.pop_back();
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(vellix::decode_string(vellix::as_bytes(token), back)) << token;
        EXPECT_EQ(std::string(back.begin(), back.end()), c.plain);
    }
}

TEST(SameWidthStrings, ObjectTextKeepsItsLayout) {
    // The transform doubles a string: the first fits, the second does not.
    const auto twice = [](Bytes in, std::vector<std::uint8_t>& o) {
        o.assign(in.begin(), in.end());
        o.insert(o.end(), in.begin(), in.end());
    };
    std::string text = "<< /A (abc) >>";
    EXPECT_FALSE(vellix::rewrite_strings_same_width(text, twice));
    text = "<< /A <616263> /B <6162> % (not a string)\n /S (sig) >>";
    const std::int64_t plain_at[] = {static_cast<std::int64_t>(text.find("(sig)"))};
    ASSERT_TRUE(vellix::rewrite_strings_same_width(text, twice, plain_at));
    EXPECT_EQ(text, "<< /A (abcabc) /B (abab) % (not a string)\n /S (sig) >>");
}

TEST(SameWidthStrings, OnlyADirectOutermostLengthIsSet) {
    struct Case {
        std::string in;
        std::int64_t length;
        std::string out;  // empty: left as it is
    } cases[] = {
        {"<< /Length 1234 /Filter /FlateDecode >>", 99, "<< /Length 99   /Filter /FlateDecode >>"},
        {"<< /Length 12>>", 12, "<< /Length 12>>"},
        {"<< /Length 12 0 R >>", 5, ""},
        {"<< /D << /Length 7 >> >>", 5, ""},
        {"<< /Length 12 >>", 123, ""},
        {"<< /Length /Name >>", 1, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(vellix::set_length_same_width(text, c.length), !c.out.empty()) << c.in;
        EXPECT_EQ(text, c.out.empty() ? c.in : c.out) << c.in;
    }
}

}  // namespace
