// Dictionary extents, the values of own keys and /Length.
#include "lex/dict.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "lex/tokens.h"
#include "lex/value.h"
#include "support/fixture.h"

namespace {

using vellix::as_bytes;
using vellix::Bytes;

TEST(DictEndAt, Extents) {
    struct Case {
        const char* name;
        std::string in;
        std::int64_t pos;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"nested", "<< /A << /B 1 >> >>x", 0, "<< /A << /B 1 >> >>"},
        {"not at <<", "< /A 1 >>", 0, std::nullopt},
        {"lone <", "<x", 0, std::nullopt},
        {"unterminated", "<< /A 1 >", 0, std::nullopt},
        {"only the opener", "<<", 0, std::nullopt},
        {"empty", "<<>>", 0, "<<>>"},
        {"at an offset", "1 0 obj<</A 1>>endobj", 7, "<</A 1>>"},
        {"negative pos", "<<>>", -1, std::nullopt},
        {"pos on last byte", "x<", 1, std::nullopt},
        {">> inside a string", "<< /T (a>>b) >>", 0, "<< /T (a>>b) >>"},
        {"escaped paren keeps string open", "<< /T (x\\)>>) >>", 0, "<< /T (x\\)>>) >>"},
        {"nested parens", "<< /T (a(b)>>c) >>", 0, "<< /T (a(b)>>c) >>"},
        {"ends right after a string", "<< /T (x)>>", 0, "<< /T (x)>>"},
        {"string runs to the end", "<< /T (x>> ", 0, std::nullopt},
        {"backslash is the last byte", "<< /T (x\\", 0, std::nullopt},
        {"string closes on the last byte", "<< /T (x)", 0, std::nullopt},
        // Comments and hex strings hold no structure, as the tokenizer reads them.
        {"a comment holds >>", "<< /A 1 % >>\n/B 2 >>", 0, "<< /A 1 % >>\n/B 2 >>"},
        {"a comment ends at CR", "<< /A 1 %>>\r>>", 0, "<< /A 1 %>>\r>>"},
        {"a comment holds (", "<< /A 1 % (\n>>", 0, "<< /A 1 % (\n>>"},
        {"a comment runs to the end", "<< /A 1 % >>", 0, std::nullopt},
        {"a hex string before >>", "<< /A <41>>>", 0, "<< /A <41>>>"},
        {"an empty hex string", "<< /A <>>>", 0, "<< /A <>>>"},
        {"a hex string runs to the end", "<< /A <41 ", 0, std::nullopt},
        {"% inside a string", "<< /A (%) >>", 0, "<< /A (%) >>"},
        {"lone brackets are ordinary", "<< /A <41> /B 1 > 2 >>", 0, "<< /A <41> /B 1 > 2 >>"},
    };
    for (const Case& c : cases) {
        const Bytes b = as_bytes(c.in);
        const std::int64_t end = vellix::dict_end_at(b, c.pos);
        if (c.want) {
            EXPECT_EQ(end, c.pos + static_cast<std::int64_t>(c.want->size())) << c.name;
        } else {
            EXPECT_EQ(end, -1) << c.name;
        }
    }
}

// own_entries as the object model answers: the tree's get on the same text.
std::string tree_answer(const std::string& in, const char* key) {
    // The parse result is dropped on purpose: many inputs here are malformed, and what counts is
    // the tree that was built up to the point of trouble. A key that is absent comes out as an
    // empty string.
    vellix::ValueTree tree;
    const Bytes b = as_bytes(in);
    (void)tree.parse(b, 0, vellix::ssize(b));
    // Copied into a string of its own, so the answer does not depend on the tree, which is
    // destroyed on return.
    return std::string(tree.root().get(key).text());
}

// The same question put to own_entry_span, over the whole text and with a fresh scratch tree for
// each call, so nothing can carry over from an earlier input. A missing key gives an empty string
// here too, which lets the two answers be compared directly.
std::string walk_answer(const std::string& in, const char* key) {
    vellix::ValueTree scratch;
    const Bytes b = as_bytes(in);
    return std::string(
        vellix::own_entry_span(vellix::TextSpan{b, 0, vellix::ssize(b)}, key, scratch).view());
}

TEST(OwnEntries, TheDictionarysOwnKeysOnly) {
    // The dictionary's level and 255 more are within the tree's limit; one
    // more ends the dictionary there.
    const auto nested = [](int n) {
        // /K stands behind the brackets, so it is found just when the walk gets through all n
        // levels and back out: nested(255) gives "1", nested(256) gives nothing.
        return "<< /A " + std::string(static_cast<std::size_t>(n), '[') +
               std::string(static_cast<std::size_t>(n), ']') + " /K 1 >>";
    };
    // Keys and values are taken in pairs. In "<< /S /K /X 3 >>" the name /K is used up as the
    // value of /S, so /K has no entry. Where a key should stand but something else does, as with 5
    // 0 R, it is passed over and pairing resumes at the next name. An unclosed array runs up to
    // the framing keyword and keeps the space before it, hence "[1 2 ".
    struct Case {
        const char* name;
        std::string in;
        const char* want;  // the value of /K
    } cases[] = {
        {"plain", "<< /A 1 /K 2 >>", "2"},
        {"nested in a dictionary", "<< /A << /K 1 >> /K 2 >>", "2"},
        {"nested in an array", "<< /A [<< /K 1 >>] /K [1 2] >>", "[1 2]"},
        {"in a string", "<< /T (/K 1) /K 2 >>", "2"},
        {"in a hex string", "<< /T </K> /K 2 >>", "2"},
        {"in a comment", "<< % /K 1\n /K 2 >>", "2"},
        {"a value, not a key", "<< /S /K /X 3 >>", ""},
        {"the first of a repeated key", "<< /K 1 /K 2 >>", "1"},
        {"a reference", "<< /K 12 0 R /X 1 >>", "12 0 R"},
        {"a non-name where a key belongs", "<< 5 0 R /K 2 >>", "2"},
        {"a stray closer as the value", "<< /K ] /X 1 >>", "]"},
        {"key without a value", "<< /X 1 /K >>", ""},
        {"an array closed by the dictionary's closer", "<< /A [1 >> /K 2 >>", ""},
        {"an unclosed array", "<< /K [1 2 endobj", "[1 2 "},
        {"a framing keyword ends the dictionary", "<< /A 1 endobj /K 2 >>", ""},
        {"not a dictionary", "[/K 1]", ""},
        {"nesting at the limit before the key", nested(255), "1"},
        {"nesting past the limit", nested(256), ""},
        {"a longer name", "<< /KK 1 >>", ""},
    };
    // Both readers are held to the written answer, not just to each other, so a mistake they share
    // shows up here. The random test below could not see it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk_answer(c.in, "K"), c.want);
        EXPECT_EQ(tree_answer(c.in, "K"), c.want);
    }
}

// Differential test: the tree's answer is the reference, and the walk must give the same text for
// whatever the pieces spell. The pieces carry their own spacing, so neighbours can fuse: "/K" then
// "2" makes the different name /K2, while "/K" then "(x) " gives /K a string value.
TEST(OwnEntries, AgreesWithTheTree) {
    // Closers, strings and keys in every order: where the walk could end a
    // value otherwise than the tree does.
    const char* pieces[] = {"/K ",  "/A ",   "<< ",   ">> ",     "[ ", "] ",   "1 ",    "0 R ",
                            "(x) ", "(>>) ", "% c\n", "endobj ", "/K", "<",    ">",     "<0a>",
                            "(",    ")",     "R",     "2",       " ",  "true", "[1 2]", "<</K 5>>",
                            "{",    "\\",    "/K#20", "obj",     "-3", "1.5",  "R5",    "\n"};
    // A fixed seed makes each run use the same inputs, so a failure can be repeated. The failing
    // text is printed as well.
    std::mt19937 rng(4242);
    for (int round = 0; round < 50000; ++round) {
        // Nothing adds a closer at the end, so unterminated dictionaries and strings are part of
        // the mix; with n at 0 the text is just the opener.
        std::string s = "<< ";
        const int n = static_cast<int>(rng() % 16);
        for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
        ASSERT_EQ(walk_answer(s, "K"), tree_answer(s, "K")) << "'" << s << "'";
        ASSERT_EQ(walk_answer(s, "A"), tree_answer(s, "A")) << "'" << s << "'";
        // Both at once: the walk stops on other keys' findings then.
        const std::string_view both[] = {"K", "A"};
        vellix::TextSpan v[2];
        vellix::ValueTree scratch;
        const Bytes b = as_bytes(s);
        // Results come back in the order of the keys asked for: v[0] belongs to K and v[1] to A. A
        // key that is not found must leave its span empty to match the tree. The spans view s, so
        // they are compared before the round ends.
        vellix::own_entries(vellix::TextSpan{b, 0, vellix::ssize(b)}, both, v, scratch);
        ASSERT_EQ(v[0].view(), tree_answer(s, "K")) << "'" << s << "'";
        ASSERT_EQ(v[1].view(), tree_answer(s, "A")) << "'" << s << "'";
    }
}

// Expected results of parse_length. A direct number goes to length and the object number of a
// reference to ref; the one that does not apply is -1, and both are -1 when there is no usable
// value.
struct LengthCase {
    const char* name;
    std::string in;
    std::int64_t to;  // -1: the whole text
    std::int64_t length, ref;
};

TEST(ParseLength, DirectIndirectAndArrayValues) {
    // The window cases depend on exact offsets. In "<< /Length 120 >>" the digits occupy 11 to 13,
    // so a window ending at 11 sees no value and one ending at 13 sees 12. In "<< /Length 7 0 R
    // >>" the R is at 15; a window ending there hides it, and 7 is then a direct length.
    const LengthCase cases[] = {
        {"direct", "<< /Length 120 >>", -1, 120, -1},
        {"reference", "<< /Length 7 0 R >>", -1, -1, 7},
        {"R touching a letter", "<< /Length 7 0 Rx >>", -1, 7, -1},
        {"R ends the window", "<< /Length 7 0 R", -1, -1, 7},
        {"R without generation", "<< /Length 12 R >>", -1, -1, 12},
        {"comment inside the reference", "<< /Length 7 %x\n 0 R >>", -1, -1, 7},
        {"R followed by a name", "<< /Length 7 0 R/Filter /FlateDecode >>", -1, -1, 7},
        {"only the first of a repeated key", "<< /Length -1 /Length 50 >>", -1, -1, -1},
        {"first is a name", "<< /Length /X /Length 50 >>", -1, -1, -1},
        {"array last wins", "<< /Length [ 10 20 ] >>", -1, 20, -1},
        {"unusable array", "<< /Length [ -5 x ] /Length 9 >>", -1, -1, -1},
        {"array right after the name", "<< /Length[1 2] >>", -1, 2, -1},
        {"nested in another entry", "<< /DecodeParms << /Length 3 >> /Length 9 >>", -1, 9, -1},
        {"inside a string", "<< /T (/Length 3) /Length 9 >>", -1, 9, -1},
        {"a value, not a key", "<< /K /Length 3 >>", -1, -1, -1},
        {"array to window end", "<< /Length [ 4 5", -1, 5, -1},
        {"only white-space", "<< /Length    ", -1, -1, -1},
        {"longer name", "<< /Length1 5 /Length 9 >>", -1, 9, -1},
        {"no length", "<< /Filter /FlateDecode >>", -1, -1, -1},
        {"window ends before value", "<< /Length 120 >>", 11, -1, -1},
        {"window cuts the value", "<< /Length 120 >>", 13, 12, -1},
        {"window cuts the reference", "<< /Length 7 0 R >>", 15, 7, -1},
        {"generation not a digit", "<< /Length 7 -0 R >>", -1, 7, -1},
        {"name inside an array", "<< /Length [ /Length] 5 >>", -1, -1, -1},
        {"array inside array", "<< /Length [ /Length [ 3 ] ] >>", -1, 3, -1},
        {"long run saturates", "<< /Length 12345678901234567890 >>", -1, vellix::kIntSaturated, -1},
    };
    for (const LengthCase& c : cases) {
        const Bytes b = as_bytes(c.in);
        // Both start at 0, a result no case expects, so an output that parse_length fails to set
        // is noticed.
        std::int64_t length = 0, ref = 0;
        vellix::parse_length(b, 0, c.to < 0 ? vellix::ssize(b) : c.to, length, ref);
        EXPECT_EQ(length, c.length) << c.name;
        EXPECT_EQ(ref, c.ref) << c.name;
    }
}

// parse_length as defined: the value of the dictionary's own /Length in the
// object model, and an array read by trying every position anew.
void naive_parse_length(Bytes b, std::int64_t to, std::int64_t& length, std::int64_t& ref) {
    // Set first, so every path that finds nothing usable can simply leave them alone.
    length = ref = -1;
    vellix::ValueTree tree;
    (void)tree.parse(b, 0, to);
    const vellix::ValueView value = tree.root().get("Length");
    if (!value) return;
    // Cut at the window's end, because parse_int_at is bounded by the view it is given and would
    // otherwise read digits beyond to.
    const Bytes w = b.first(static_cast<std::size_t>(to));
    auto at = [&](std::int64_t i) { return w[static_cast<std::size_t>(i)]; };
    std::int64_t v = value.span().from;
    if (at(v) == '[') {
        // Stops at the first ], whatever brackets were opened in between: "[ /Length] 5" yields
        // nothing because the 5 comes after it.
        for (std::int64_t i = v + 1; i < to && at(i) != ']';) {
            std::int64_t q = i;
            const std::int64_t n = vellix::parse_int_at(w, q);
            // An unmoved position is the sign that no number starts here; the value -1 alone would
            // not tell that from a negative number. In "- 5" the lone minus is refused, the loop
            // steps one byte on, and the next try skips the space and reads 5.
            if (q == i) {
                ++i;
                continue;
            }
            // The last number that is not negative wins: [ 10 20 ] gives 20. A negative one is
            // stepped over whole and leaves the earlier result in place.
            if (n >= 0) length = n;
            i = q;
        }
    } else if (const auto r = value.ref()) {
        ref = r->num;
    } else if (vellix::is_digit(at(v)) || at(v) == '-') {
        // Reached when the value is no reference, as in "7 0 Rx", where 7 counts as a direct
        // length. Names, strings and other values fail the test above and leave both results at
        // -1.
        const std::int64_t n = vellix::parse_int_at(w, v);
        if (n >= 0) length = n;
    }
}

// naive_parse_length is the reference here. The piece " 0 R" turns a preceding "5" into a
// reference, so the random texts reach that path as well as arrays and plain numbers.
TEST(ParseLength, ArraysAgreeWithRetryingEveryPosition) {
    // Arrays that never close, names inside arrays and negative numbers are
    // where skipping ahead could go wrong.
    const char* pieces[] = {">>", "/Length", " ",    "[",  "]",  "5",
                            "-3", "x",       " 0 R", "\n", "/L", "-"};
    std::mt19937 rng(777);
    for (int round = 0; round < 5000; ++round) {
        std::string s = "<<";
        const int n = static_cast<int>(rng() % 14);
        for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
        const Bytes b = as_bytes(s);
        // Cuts up to two bytes off the end, so the window can close in the middle of a token. The
        // text has at least the two bytes of <<, so the smallest result is 0, and that empty
        // window is skipped.
        const std::int64_t to = vellix::ssize(b) - static_cast<std::int64_t>(rng() % 3);
        if (to <= 0) continue;
        std::int64_t length = 0, ref = 0, want_length = 0, want_ref = 0;
        vellix::parse_length(b, 0, to, length, ref);
        naive_parse_length(b, to, want_length, want_ref);
        ASSERT_EQ(length, want_length) << "'" << s << "' to " << to;
        ASSERT_EQ(ref, want_ref) << "'" << s << "' to " << to;
    }
}

}  // namespace
