// Field widths and subsections of the cross-reference stream.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/bytebuf.h"
#include "write/xref_stream.h"

namespace {

using vellix::XrefEntry;
using Kind = vellix::XrefEntry::Kind;

TEST(XrefStream, WidthsAndSubsections) {
    struct Case {
        const char* name;
        std::vector<XrefEntry> entries;
        // Bytes for the three fields of an entry: its type, then an offset or the number of the
        // containing stream, then a generation or the index within that stream.
        std::array<int, 3> widths;
        // Pairs of first object number and count, one for each unbroken run of entries that are
        // present.
        std::vector<std::pair<std::int64_t, std::int64_t>> index;
    };
    // Each width is the fewest bytes that hold the largest value in its column, but at least 1
    // even when all are zero. 255 fits in one byte and 256 needs two; 0x1000000 is one more than
    // three bytes hold. Absent entries end a run: with 1 and 4 absent out of 0 to 5, the runs are
    // 0, 2 to 3, and 5.
    const std::vector<Case> cases = {
        {"one-byte offsets",
         {{Kind::Free, 0, 0}, {Kind::InFile, 15, 0}, {Kind::InFile, 255, 0}},
         {1, 1, 1},
         {{0, 3}}},
        {"offset of 256 takes two bytes",
         {{Kind::Free, 0, 0}, {Kind::InFile, 256, 0}},
         {1, 2, 1},
         {{0, 2}}},
        {"offset past 16 MiB takes four",
         {{Kind::Free, 0, 0}, {Kind::InFile, 0x1000000, 0}},
         {1, 4, 1},
         {{0, 2}}},
        {"offset past 4 GiB takes five",
         {{Kind::Free, 0, 0}, {Kind::InFile, 0x100000000ULL, 0}},
         {1, 5, 1},
         {{0, 2}}},
        {"member index of 300 takes two",
         {{Kind::Free, 0, 0}, {Kind::InStream, 2, 300}, {Kind::InFile, 40, 0}},
         {1, 1, 2},
         {{0, 3}}},
        {"unused numbers split the index",
         {{Kind::Free, 0, 0},
          {Kind::Absent, 0, 0},
          {Kind::InFile, 10, 0},
          {Kind::InFile, 20, 0},
          {Kind::Absent, 0, 0},
          {Kind::InStream, 3, 0}},
         {1, 1, 1},
         {{0, 1}, {2, 2}, {5, 1}}},
        {"absent entries at both ends",
         {{Kind::Absent, 0, 0}, {Kind::InFile, 9, 0}, {Kind::Absent, 0, 0}},
         {1, 1, 1},
         {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vellix::XrefLayout l = vellix::plan_xref(c.entries);
        EXPECT_EQ(l.widths, c.widths);
        EXPECT_EQ(l.subsections, c.index);
    }
}

TEST(XrefStream, DictionaryNamesLayoutAndTrailerEntries) {
    // Entry 4 describes the cross-reference stream itself. Its offset 70000 is 0x11170, so the
    // second width is 3, and the absent entry 2 splits the index into 0 to 1 and 3 to 4.
    std::vector<XrefEntry> entries = {{Kind::Free, 0, 0},
                                      {Kind::InStream, 3, 0},
                                      {Kind::Absent, 0, 0},
                                      {Kind::InFile, 9, 0},
                                      {Kind::InFile, 70000, 0}};
    vellix::ByteBuf out;
    ASSERT_TRUE(vellix::append_xref_stream(entries, 4, " /Root 1 0 R /Info 5 0 R", out));
    const std::string text(out.view());
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // It stops before the length, which depends on the compressor.
    EXPECT_EQ(text.rfind("4 0 obj\n<< /Type /XRef /Size 5 /W [1 3 1] /Index [0 2 3 2] "
                         "/Root 1 0 R /Info 5 0 R /Filter /FlateDecode /Length ",
                         0),
              0u)
        << text;
    // startxref repeats the offset from entry 4, not the position in out, which was empty before
    // the call.
    EXPECT_NE(text.find("\nendstream\nendobj\nstartxref\n70000\n%%EOF\n"), std::string::npos);
}

}  // namespace
