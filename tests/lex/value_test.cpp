// The object model: what the parser makes of whole and damaged values, lookups
// by a dictionary's own keys, scalars, slices of the input, and the canonical
// writer.
#include "lex/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vellix::ParseStatus;
using vellix::ValueKind;
using vellix::ValueTree;
using vellix::ValueView;

// One row of the table: an input and what must come out of it. The same status, start and end are
// expected of the full parse, of value_extent and of parse_top_level, so a new row tests all
// three.
struct ParseCase {
    const char* name;
    std::string in;
    ParseStatus status;
    std::string canonical;  // write_value of the root
    // Byte offsets into `in`, with `end` one past the last byte used. Blanks and comments before
    // the value are not part of it: " 12 0 R endobj" gives 1 and 7. With no value at all both
    // stand at the end of the input.
    std::int64_t start, end;
};

std::int64_t len(const std::string& s) {
    return static_cast<std::int64_t>(s.size());
}

// The top-level parse has the whole parse's own parts: the same kinds,
// extents and closings, and the same scalars; what is inside a part is left
// to a parse of its own.
void expect_same_parts(const ValueView& full, const ValueView& top) {
    // ASSERT_EQ leaves only this helper when it fails; the calling loop goes on with its next row.
    ASSERT_EQ(full.found(), top.found());
    EXPECT_EQ(full.kind(), top.kind());
    EXPECT_EQ(full.span().from, top.span().from);
    EXPECT_EQ(full.span().to, top.span().to);
    EXPECT_EQ(full.closed(), top.closed());
    EXPECT_EQ(full.integer(), top.integer());
    EXPECT_EQ(full.ref().has_value(), top.ref().has_value());
    EXPECT_EQ(full.size(), top.size());
    // An array's items or a dictionary's entries go into one flat list, each key before its value,
    // so `<< /A 1 >>` gives two views, /A and 1, and equal indices compare equal parts.
    std::vector<ValueView> a, b;
    for (const ValueView v : full.items()) a.push_back(v);
    for (const ValueView v : top.items()) b.push_back(v);
    for (const ValueView::Entry& e : full.entries()) a.insert(a.end(), {e.key, e.value});
    for (const ValueView::Entry& e : top.entries()) b.insert(b.end(), {e.key, e.value});
    // Must be fatal: the loop below runs to a.size() and indexes b with it.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].kind(), b[i].kind());
        EXPECT_EQ(a[i].text(), b[i].text());
        EXPECT_EQ(a[i].closed(), b[i].closed());
        // A container inside the top-level parse has its full text but no parts. In `<</A<</B
        // 1>>/C[2]>>` the value of /A reads `<</B 1>>` in both trees, yet has size 0 in this one.
        if (b[i].is_dict() || b[i].is_array()) {
            EXPECT_EQ(b[i].size(), 0);
        }
    }
}

TEST(ValueParse, Table) {
    // More brackets than the nesting limit: 256 are taken, the next one stops the parse at offset
    // 256, and the writer closes the 256 that were opened.
    const std::string deep(300, '[');
    // Some rows fix rules that are easy to break. `7 R` is a reference with generation 0. Reals
    // are written with at most four decimals, so 0.00001 becomes 0.0000. A `>>` closes an array
    // still open inside the dictionary and the status stays Ok, while reaching `endobj` or the end
    // of the input gives Unclosed. The extent of the `endobj` row is 8 because it takes in the
    // newline before the keyword.
    const std::vector<ParseCase> cases = {
        {"null", "null", ParseStatus::Ok, "null", 0, 4},
        {"booleans in an array", "[true false]", ParseStatus::Ok, "[true false]", 0, 12},
        {"integers", "[42 -17 +5 -0]", ParseStatus::Ok, "[42 -17 5 0]", 0, 14},
        {"reals print as numbers do, keeping their point", "[3.5 -.5 4. 0.00001]", ParseStatus::Ok,
         "[3.5000 -0.5000 4.0 0.0000]", 0, 20},
        {"a real before R stays a real", "[h3 0.0 R]", ParseStatus::Ok, "[h3 0.0 R]", 0, 10},
        {"64-bit extremes", "[9223372036854775807 -9223372036854775808]", ParseStatus::Ok,
         "[9223372036854775807 -9223372036854775808]", 0, 42},
        {"not numbers", "[1e5 1.2.3 --4]", ParseStatus::Ok, "[1e5 1.2.3 --4]", 0, 15},
        {"names as written", "[/A /A#20B /]", ParseStatus::Ok, "[/A /A#20B /]", 0, 13},
        {"strings untouched", "[(a (b) \\) c) <48 65>]", ParseStatus::Ok, "[(a (b) \\) c) <48 65>]",
         0, 22},
        {"references", "[1 0 R 7 R 3 4]", ParseStatus::Ok, "[1 0 R 7 0 R 3 4]", 0, 15},
        {"a reference alone", " 12 0 R endobj", ParseStatus::Ok, "12 0 R", 1, 7},
        {"nested dictionary", "<</A<</B 1>>/C[2]>>", ParseStatus::Ok, "<< /A << /B 1 >> /C [2] >>",
         0, 19},
        {"comment skipped", "% note\n 5 6", ParseStatus::Ok, "5", 8, 9},
        {"stray closer in a dictionary", "<< /Length 17] >>", ParseStatus::Ok, "<< /Length 17 >>",
         0, 17},
        {"closer ends what is open inside", "<< /A [1 >> x", ParseStatus::Ok, "<< /A [1] >>", 0,
         11},
        {"number where a key belongs", "<< 5 /A 1 >>", ParseStatus::Ok, "<< /A 1 >>", 0, 12},
        {"array where a key belongs", "<< [1 << /X 2 >>] /A 1 >>", ParseStatus::Ok, "<< /A 1 >>", 0,
         25},
        {"reference where a key belongs", "<< 4 0 R /A 1 >>", ParseStatus::Ok, "<< /A 1 >>", 0, 16},
        {"key without a value", "<< /A 1 /B >>", ParseStatus::Ok, "<< /A 1 >>", 0, 13},
        {"stray closer where a value belongs", "<< /A ] >>", ParseStatus::Ok, "<< /A ] >>", 0, 10},
        {"closer at the top is a token", "] 5", ParseStatus::Ok, "]", 0, 1},
        {"unclosed at the end", "<< /A [1 2", ParseStatus::Unclosed, "<< /A [1 2] >>", 0, 10},
        {"unclosed at endobj", "<< /A 1\nendobj 2 0 obj", ParseStatus::Unclosed, "<< /A 1 >>", 0,
         8},
        {"string running to the end", "[(abc", ParseStatus::Unclosed, "[(abc]", 0, 5},
        {"too deep", deep, ParseStatus::TooDeep, std::string(256, '[') + std::string(256, ']'), 0,
         256},
        {"nothing", " \n% only a comment", ParseStatus::None, "", 18, 18},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ValueTree t;
        const vellix::Bytes b = vellix::as_bytes(c.in);
        const vellix::ParseResult r = t.parse(b, 0, len(c.in));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.end, c.end);
        std::string out;
        vellix::write_value(t.root(), out);
        EXPECT_EQ(out, c.canonical);
        // The walk without a tree finds the same extent.
        const vellix::ParseResult e = vellix::value_extent(b, 0, len(c.in));
        EXPECT_EQ(e.status, r.status);
        EXPECT_EQ(e.start, r.start);
        EXPECT_EQ(e.end, r.end);
        // So does the top-level parse, with the same own parts.
        ValueTree top;
        // Parts inside parts are not kept here but still have to be walked: the 300 brackets must
        // give TooDeep and end 256 on this path too.
        const vellix::ParseResult p = top.parse_top_level(vellix::TextSpan{b, 0, len(c.in)});
        EXPECT_EQ(p.status, r.status);
        EXPECT_EQ(p.start, r.start);
        EXPECT_EQ(p.end, r.end);
        expect_same_parts(t.root(), top.root());
    }
}

TEST(ValueParse, CutShortPartsAreMarked) {
    ValueTree t;
    const std::string in = "<< /A [1 >>";
    ASSERT_TRUE(t.parse(vellix::as_bytes(in), 0, len(in)).ok());
    EXPECT_TRUE(t.root().closed());
    // The dictionary has its own closer, so the parse succeeds; only the inner array lacks one. It
    // ends where the `>>` begins, which leaves the blank in its text: bytes 6 to 9, `[1 `.
    EXPECT_FALSE(t.root().get("A").closed());
    EXPECT_EQ(t.root().get("A").text(), "[1 ");

    const std::string open_string = "(abc";
    // ok() holds although the string never ends, so closed() is what tells a caller that it was
    // cut short.
    ASSERT_TRUE(t.parse(vellix::as_bytes(open_string), 0, len(open_string)).ok());
    EXPECT_FALSE(t.root().closed());
}

TEST(ValueLookup, OwnKeysOnly) {
    ValueTree t;
    const std::string in =
        "<< /Type /Pages /Extra << /Resources 9 0 R >> /Kids [3 0 R 4 0 R] /Type /Page "
        "/Count 2 /Scale 1.5 /Open true /Title (a \\(b) >>";
    ASSERT_TRUE(t.parse(vellix::as_bytes(in), 0, len(in)).ok());
    const ValueView d = t.root();
    EXPECT_TRUE(d.is_dict());
    // The repeated /Type counts twice, and the nested /Resources not at all.
    EXPECT_EQ(d.size(), 8);
    // A key nested in another entry is not the dictionary's own.
    EXPECT_FALSE(d.get("Resources"));
    EXPECT_TRUE(d.get("Extra").get("Resources"));
    // A repeated key: the first one counts.
    EXPECT_TRUE(d.get("Type").is_name("Pages"));
    EXPECT_EQ(d.get("Count").integer(), 2);
    EXPECT_EQ(d.get("Count").number(), 2.0);
    EXPECT_EQ(d.get("Scale").number(), 1.5);
    // number() takes integers and reals alike, but integer() stays empty for a real instead of
    // rounding it.
    EXPECT_FALSE(d.get("Scale").integer());
    EXPECT_EQ(d.get("Open").boolean(), true);
    // Text is the raw slice: the backslash stays, and the escaped parenthesis opens no nested
    // level that would need closing.
    EXPECT_EQ(d.get("Title").text(), "(a \\(b)");
    EXPECT_FALSE(d.get("Missing"));
    EXPECT_FALSE(d.get("Count").get("X"));  // not a dictionary

    const ValueView kids = d.get("Kids");
    ASSERT_TRUE(kids.is_array());
    EXPECT_EQ(kids.size(), 2);
    std::vector<std::int64_t> nums;
    for (const ValueView k : kids.items()) nums.push_back(k.ref()->num);
    EXPECT_EQ(nums, (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(kids.at(1).ref()->num, 4);
    // An index past the end gives an empty view, as a missing key does.
    EXPECT_FALSE(kids.at(2));

    std::vector<std::string> keys;
    for (const ValueView::Entry& e : d.entries()) {
        keys.emplace_back(e.name());
        // The one-key lookup finds the same value.
        ValueTree scratch;
        const vellix::TextSpan s =
            vellix::find_own_entry(vellix::TextSpan{t.buf(), 0, len(in)}, e.name(), scratch);
        // Compared with get(), not with e.value: at the second /Type the entry holds /Page, while
        // both lookups return the first, /Pages.
        EXPECT_EQ(s.view(), d.get(e.name()).text()) << e.name();
    }
    ValueTree scratch;
    EXPECT_TRUE(vellix::find_own_entry(vellix::TextSpan{t.buf(), 0, len(in)}, "Resources", scratch)
                    .empty());
    // A closer further on ends a value early: the lookup sees it as the tree does.
    const std::string cut = "<< /A [1 /B 2 >> ] /C 3 >>";
    // The first `>>` ends the array and the dictionary together, so the value stops before it, and
    // the `]` and /C that follow lie outside.
    EXPECT_EQ(
        vellix::find_own_entry(vellix::TextSpan{vellix::as_bytes(cut), 0, len(cut)}, "A", scratch)
            .view(),
        "[1 /B 2 ");
    // Entries come in the order of the input and keep the repeated key that get() passes over.
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Extra", "Kids", "Type", "Count", "Scale",
                                              "Open", "Title"}));
}

TEST(ValueLookup, SlicesPointIntoTheInput) {
    ValueTree t;
    const std::string in = "1 0 obj << /F <00ff> /S (x\\) y) >> endobj";
    // Parsing starts at byte 8, past `1 0 obj `, but offsets still count from the start of the
    // buffer, hence 24 for /S below.
    ASSERT_TRUE(t.parse(vellix::as_bytes(in), 8, len(in)).ok());
    const vellix::TextSpan s = t.root().get("S").span();
    // The same address means nothing was copied, so the input string must outlive the tree and its
    // views.
    EXPECT_EQ(s.buf.data(), reinterpret_cast<const std::uint8_t*>(in.data()));
    EXPECT_EQ(s.from, 24);
    EXPECT_EQ(s.view(), "(x\\) y)");
    EXPECT_EQ(t.root().get("F").text(), "<00ff>");
}

TEST(ValueTree, AddedRootsKeepTheirViewsAndBuffers) {
    const std::string a = "<< /A 1 /Kids [3 0 R] >>", b = "  [/X 2 0 R]", c = "% none";
    ValueTree t;
    // Unlike parse(), which replaces the tree's value, this adds a root beside the earlier ones
    // and returns its view.
    const ValueView first = t.add_top_level(vellix::TextSpan{vellix::as_bytes(a), 0, len(a)});
    const ValueView second = t.add_top_level(vellix::TextSpan{vellix::as_bytes(b), 0, len(b)});
    // Input without a value gives an empty view and leaves the roots added before it usable.
    EXPECT_FALSE(t.add_top_level(vellix::TextSpan{vellix::as_bytes(c), 0, len(c)}));
    // Many more roots move the nodes; views are indices, not pointers.
    for (int i = 0; i < 1000; ++i) (void)t.add_top_level({vellix::as_bytes(b), 0, len(b)});
    EXPECT_EQ(first.get("A").integer(), 1);
    EXPECT_EQ(first.get("Kids").text(), "[3 0 R]");
    EXPECT_EQ(first.get("Kids").size(), 0);  // not parsed: its parts are its own parse's
    // Each root keeps the buffer it was parsed from: offset 2 below counts in b, after its two
    // blanks, not in a.
    EXPECT_EQ(second.span().buf.data(), reinterpret_cast<const std::uint8_t*>(b.data()));
    EXPECT_EQ(second.span().from, 2);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second.at(1).ref()->num, 2);
    EXPECT_TRUE(second.at(0).is_name("X"));
}

TEST(ValueTree, ReusedTreeForgetsThePreviousValue) {
    ValueTree t;
    const std::string a = "<< /A 1 >>", b = "[2]";
    ASSERT_TRUE(t.parse(vellix::as_bytes(a), 0, len(a)).ok());
    ASSERT_TRUE(t.parse(vellix::as_bytes(b), 0, len(b)).ok());
    EXPECT_TRUE(t.root().is_array());
    EXPECT_FALSE(t.root().get("A"));
    // An empty range finds nothing, and must also clear the array left by the parse before, or
    // root() would still show it.
    EXPECT_EQ(t.parse(vellix::as_bytes(a), 0, 0).status, ParseStatus::None);
    EXPECT_FALSE(t.root());
    // An empty view reports Null as its kind, so kind() alone does not show that a value was
    // found.
    EXPECT_EQ(t.root().kind(), ValueKind::Null);
}

}  // namespace
