// What strings and names stand for as bytes: escapes, line ends, hex pairs,
// #xx in names, and the texts that are no whole string.
#include "lex/string_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<std::string> decoded(const std::string& text) {
    // Starts with a stray byte to check that decode_string replaces what the vector held: a
    // success that kept it would begin with x, and a refusal must leave the vector empty.
    std::vector<std::uint8_t> out{'x'};
    if (!vellix::decode_string(vellix::as_bytes(text), out)) {
        EXPECT_TRUE(out.empty()) << text;
        return std::nullopt;
    }
    return std::string(out.begin(), out.end());
}

TEST(StringBytes, DecodesBothNotations) {
    // An octal escape takes at most three digits: \0612 is \061, the character 1, followed by a
    // plain 2. \501 is 321, which keeps its low eight bits, 65, the letter A. A hex string with an
    // odd digit count reads the missing last digit as 0, so <4> is 0x40.
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    } const cases[] = {
        {"(plain)", "plain"},
        {"(a(b)c)", "a(b)c"},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", std::string("\n\r\t\b\f()\\q")},
        {"(\\101\\0612\\7)", std::string("A12\a")},
        {"(\\501)", std::string("A")},  // the high bit of a fourth octal digit is dropped
        {"(one\\\r\ntwo\\\nthree)", "onetwothree"},
        {"(cr\rlf\ncrlf\r\n)", "cr\nlf\ncrlf\n"},
        {"<41 42\n43>", "ABC"},
        {"<4>", std::string("\x40")},
        {"<>", ""},
        {"()", ""},
        {"(open", std::nullopt},
        {"(a) trailing", std::nullopt},
        {"<4G>", std::nullopt},
        {"<41", std::nullopt},
        {"<<41>>", std::nullopt},
        {"(ends in a backslash\\", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
}

TEST(StringBytes, ValuesAndNames) {
    vellix::ValueTree t;
    const std::string text = "[/A#20B#2 (x\\)y) <6869> 12 /Plain /#41#4a]";
    ASSERT_TRUE(
        t.parse(vellix::TextSpan{vellix::as_bytes(text), 0, static_cast<std::int64_t>(text.size())})
            .ok());
    // The array has six elements, at 0 to 5. Asking for the wrong kind of value gives no result,
    // and so does index 9, which lies past the end.
    const vellix::ValueView a = t.root();
    EXPECT_EQ(vellix::decoded_name(a.at(0)), "A B#2");  // a # without two hex digits stays
    EXPECT_EQ(vellix::decoded_name(a.at(1)), std::nullopt);
    EXPECT_EQ(vellix::string_bytes(a.at(1)), (std::vector<std::uint8_t>{'x', ')', 'y'}));
    EXPECT_EQ(vellix::string_bytes(a.at(2)), (std::vector<std::uint8_t>{'h', 'i'}));
    EXPECT_EQ(vellix::string_bytes(a.at(3)), std::nullopt);
    EXPECT_EQ(vellix::decoded_name(a.at(4)), "Plain");
    EXPECT_EQ(vellix::decoded_name(a.at(5)), "AJ");
    EXPECT_EQ(vellix::decoded_name(a.at(9)), std::nullopt);

    std::string hex;
    // The length 4 is given because the text begins with a zero byte, where a plain C string would
    // end. Each byte becomes two upper-case digits, leading zero included.
    vellix::append_hex_string(vellix::as_bytes(std::string("\x00\x9f z", 4)), hex);
    EXPECT_EQ(hex, "<009F207A>");
}

}  // namespace
