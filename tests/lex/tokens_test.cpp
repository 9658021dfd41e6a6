// Token primitives: white-space, keyword and name searches, integer readers.
#include "lex/tokens.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace {

using vellix::as_bytes;
using vellix::Bytes;

// The range ends before end, and the result is the position of the first byte that is not
// white-space, or where the scan had to stop.
TEST(SkipWs, StopsAtTheFirstNonPdfWhiteSpace) {
    struct Case {
        const char* name;
        std::string in;
        std::int64_t pos, end, want;
    };
    // "all six" passes its length explicitly because the text starts with a zero byte. A start
    // past end comes back unchanged, 3 and not 1, while an end past the buffer is cut to the
    // buffer's size, 2.
    const Case cases[] = {
        {"vt is not white-space", "\x0b x", 0, 3, 0},
        {"all six", std::string("\0\t\n\f\r x", 7), 0, 7, 6},
        {"all white", "   ", 0, 3, 3},
        {"stops at end", "    x", 1, 3, 3},
        {"pos at end", "  x", 2, 2, 2},
        {"pos past end", "  x", 3, 1, 3},
        {"end past buffer", "  ", 0, 50, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vellix::skip_ws(as_bytes(c.in), c.pos, c.end), c.want) << c.name;
    }
}

// A keyword stands when neither neighbour is a letter or digit; the edges of the buffer count as
// boundaries.
TEST(FindKw, KeywordBoundaryRule) {
    struct Case {
        const char* name;
        std::string in;
        std::int64_t from;
        const char* kw;
        std::int64_t want;
    };
    // A start offset does not hide the byte before it: in "xobj" from 1, the x still rejects the
    // match. After a rejected candidate the search goes on: in "objobj obj" the one at 0 touches
    // an o, the one at 3 touches a j, and the one at 7 stands.
    const Case cases[] = {
        {"plain", "1 0 obj", 0, "obj", 4},
        {"letter after", "1 0 objx", 0, "obj", -1},
        {"letter before", "1 0 xobj", 0, "obj", -1},
        {"digit before", "10obj", 0, "obj", -1},
        {"at end of buffer", "obj", 0, "obj", 0},
        {"negative from", "obj 1", -5, "obj", 0},
        {"byte before from still counts", "xobj", 1, "obj", -1},
        {"rejected then found", "xxendobj x endobj", 0, "endobj", 11},
        {"overlapping candidates", "objobj obj", 0, "obj", 7},
        {"delimiters are boundaries", "/obj(", 0, "obj", 1},
        {"from past the match", "obj obj", 1, "obj", 4},
        {"from beyond buffer", "obj", 9, "obj", -1},
        {"partial at end", "1 0 ob", 0, "obj", -1},
        {"empty keyword", "abc", 0, "", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vellix::find_kw(as_bytes(c.in), c.from, c.kw), c.want) << c.name;
    }
}

// The same boundary rule at one given position, without searching. A position or keyword that does
// not fit in the buffer is answered with false.
TEST(KwAt, BoundsAndBoundaries) {
    struct Case {
        const char* name;
        std::string in;
        std::int64_t pos;
        const char* kw;
        bool want;
    };
    const Case cases[] = {
        {"stands", "<<>>stream\n", 4, "stream", true},
        {"negative pos", "stream", -1, "stream", false},
        {"runs past len", "strea", 0, "stream", false},
        {"touching letter", "streamx", 0, "stream", false},
        {"touching letter before", "xstream", 1, "stream", false},
        {"ends the buffer", "x stream", 2, "stream", true},
        {"other bytes", "endobj", 0, "stream", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vellix::kw_at(as_bytes(c.in), c.pos, c.kw), c.want) << c.name;
    }
}

// A name is bounded on the right alone, since its slash already starts a new token: "x/Type" is a
// hit at 1. The bytes -, _ and + continue a name, although they would bound a keyword.
TEST(FindName, NameBoundaryRuleInsideTheWindow) {
    struct Case {
        const char* name;
        std::string in;
        std::int64_t from, to;
        const char* key;
        std::int64_t want;
    };
    // Larger than every input here, so the buffer's own end is the limit.
    const std::int64_t all = 1 << 20;
    // The window's end counts as a boundary. "/Typex" searched up to 5 is a hit, because the x at
    // 5 is outside and not looked at; a window of 4 cannot hold the five bytes of /Type.
    const Case cases[] = {
        {"space after", "/Type /Page", 0, all, "Type", 0},
        {"delimiter after", "/Type(x)", 0, all, "Type", 0},
        {"ends the buffer", "<< /Type", 0, all, "Type", 3},
        {"longer name", "/Types", 0, all, "Type", -1},
        {"minus after", "/Type-1", 0, all, "Type", -1},
        {"underscore after", "/Type_2", 0, all, "Type", -1},
        {"plus after", "/Type+", 0, all, "Type", -1},
        {"double slash", "//Type", 0, all, "Type", 1},
        {"second token", "/Length1 5 /Length 7", 0, all, "Length", 11},
        {"name after name", "/Length/Filter", 0, all, "Length", 0},
        {"bracket after", "/Length]", 0, all, "Length", 0},
        {"ends at window", "/Typex", 0, 5, "Type", 0},
        {"runs past window", "/Type", 0, 4, "Type", -1},
        {"starts before from", "/Type /Type", 1, all, "Type", 6},
        {"byte before slash ignored", "x/Type", 0, all, "Type", 1},
        {"no slash", "Type Type", 0, all, "Type", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vellix::find_name(as_bytes(c.in), c.from, c.to, c.key), c.want) << c.name;
    }
}

// Shared by the tests of both integer readers; want_pos is where the position must stand after the
// call.
struct IntCase {
    const char* name;
    std::string in;
    std::int64_t pos, want, want_pos;
};

// Nineteen digits, one more than the readers take exactly. The value itself would fit in 64 bits,
// so a case using it shows that the count of digits decides, not the overflow.
const std::string k19 = "1234567890123456789";

// On failure parse_int_at returns -1 and puts the position back to where it was, even before
// white-space it had skipped. Since -1 could also be a number that was read, callers tell the two
// apart by the position, and both are checked.
TEST(ParseIntAt, ValuesAndPositions) {
    const IntCase cases[] = {
        {"reference", "  -42 0 R", 0, -42, 5},
        {"leading zeros", "007", 0, 7, 3},
        {"minus zero", "-0", 0, 0, 2},
        {"lone minus", "-", 0, -1, 0},
        {"minus letter", "-x", 0, -1, 0},
        {"plus refused", "+5", 0, -1, 0},
        {"letters", "abc", 0, -1, 0},
        {"space after minus", "- 5", 0, -1, 0},
        {"only white-space", "   ", 0, -1, 0},
        {"pos at end", "12", 2, -1, 2},
        {"negative pos", "12", -1, -1, -1},
        {"mid buffer", "ab 12cd", 2, 12, 5},
        {"eighteen digits", "999999999999999999 ", 0, 999999999999999999, 18},
        {"nineteen digits saturate", k19 + " 0 R", 0, vellix::kIntSaturated, 19},
        {"beyond int64", "92233720368547758080", 0, vellix::kIntSaturated, 20},
        {"negative saturates", "-" + k19, 0, -vellix::kIntSaturated, 20},
        {"zeros are not digits of size", std::string(30, '0') + "42", 0, 42, 32},
        {"zeros then long run", std::string(5, '0') + k19, 0, vellix::kIntSaturated, 24},
    };
    for (const IntCase& c : cases) {
        // A copy, because the call moves it and the case is const.
        std::int64_t pos = c.pos;
        EXPECT_EQ(vellix::parse_int_at(as_bytes(c.in), pos), c.want) << c.name;
        EXPECT_EQ(pos, c.want_pos) << c.name;
    }
}

TEST(ParseIntAt, ReadsNoFurtherThanTheView) {
    // The digits go on past the view: the number stops where the view does.
    const std::string text = "x 123456";
    // The view is "x 123", five bytes, so the number read is 123 and the position ends at 5, the
    // view's size.
    const Bytes view = as_bytes(text).first(5);
    std::int64_t pos = 0;
    EXPECT_EQ(vellix::parse_int_at(view, pos), -1);
    // Set by hand to step over the x, since the failed read above does not move the position.
    pos = 1;
    EXPECT_EQ(vellix::parse_int_at(view, pos), 123);
    EXPECT_EQ(pos, 5);
}

// Unlike parse_int_at, this reader accepts a plus sign and gets past what it cannot read:
// white-space, then one bad byte. In " x5" it returns -1 at position 2, and a further call would
// read the 5. It does not pass an R, nor the end of the input, so a loop over it has to test for
// those itself.
TEST(ReadIntAdv, MovesOnEvenWhenNothingIsRead) {
    const IntCase cases[] = {
        {"first of two", "12 34", 0, 12, 2},
        {"second of two", "12 34", 2, 34, 5},
        {"steps over bad byte", " x5", 0, -1, 2},
        {"stops on R", " R", 0, -1, 1},
        {"starts on R", "R", 0, -1, 0},
        {"all white-space", "   ", 0, -1, 3},
        {"plus accepted", "+7", 0, 7, 2},
        {"minus", "-7 ", 0, -7, 2},
        {"sign at end", "  -", 0, -1, 3},
        {"sign then R", "-R", 0, -1, 1},
        {"sign then letter", "+x", 0, -1, 2},
        {"pos at end", "5", 1, -1, 1},
        {"saturates", "+" + k19 + k19, 0, vellix::kIntSaturated, 39},
    };
    for (const IntCase& c : cases) {
        std::int64_t pos = c.pos;
        EXPECT_EQ(vellix::read_int_adv(as_bytes(c.in), pos), c.want) << c.name;
        EXPECT_EQ(pos, c.want_pos) << c.name;
    }
}

// A locale whose classes differ from "C" above 0x7F, or none.
const char* set_other_locale() {
    // The same locale goes by different names on different systems. setlocale returns null for one
    // that is not installed and leaves the current locale as it was, so trying the next is
    // harmless.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE.ISO-8859-1", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) return name;
    }
    return nullptr;
}

// Classes taken from the C library's locale-dependent functions could count bytes above 0x7F as
// letters, and keyword boundaries would then vary with the user's settings.
TEST(CharClasses, StayThoseOfTheCLocale) {
    const char* name = set_other_locale();
    if (!name) GTEST_SKIP() << "no locale other than C is installed";
    // The checks from here on are EXPECT and not ASSERT: a failed ASSERT would leave the test
    // before the locale is put back.
    for (int c = 0x80; c <= 0xFF; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        EXPECT_FALSE(vellix::is_alnum(b)) << name << " byte " << c;
        EXPECT_FALSE(vellix::is_digit(b)) << name << " byte " << c;
        EXPECT_FALSE(vellix::is_pdf_ws(b)) << name << " byte " << c;
    }
    // An accented letter is no alphanumeric, so it bounds a keyword.
    const std::string latin1 = "\xe9obj\xe9";
    // The two bytes of the accented letter fill 3 and 4, so the keyword starts at 5, with a byte
    // above 0x7F on either side.
    const std::string utf8 = "caf\xc3\xa9stream\xc3\xa9";
    EXPECT_EQ(vellix::find_kw(as_bytes(latin1), 0, "obj"), 1);
    EXPECT_TRUE(vellix::kw_at(as_bytes(utf8), 5, "stream"));
    std::int64_t pos = 0;
    const std::string digits = "\xb9\xb2 7";  // superscripts in Latin-1
    // The first superscript is one bad byte: it is stepped over and nothing more, so the position
    // is 1 and the 7 is not reached.
    EXPECT_EQ(vellix::read_int_adv(as_bytes(digits), pos), -1);
    EXPECT_EQ(pos, 1);
    // The locale belongs to the whole process, so it is restored for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

// The byte-by-byte definitions that the fast searches must agree with.
std::int64_t naive_find_kw(const std::string& s, std::int64_t from, const std::string& kw) {
    const auto len = static_cast<std::int64_t>(s.size());
    const auto k = static_cast<std::int64_t>(kw.size());
    auto alnum = [&](std::int64_t i) {
        // Converted to unsigned first, since a plain char above 0x7F may be negative.
        return vellix::is_alnum(static_cast<std::uint8_t>(s[static_cast<std::size_t>(i)]));
    };
    for (std::int64_t i = from < 0 ? 0 : from; i + k <= len; ++i) {
        if (s.compare(static_cast<std::size_t>(i), kw.size(), kw) != 0) continue;
        // Compared with 0 and not with from, so the byte before the starting point can still
        // reject a match.
        if (i > 0 && alnum(i - 1)) continue;
        if (i + k < len && alnum(i + k)) continue;
        return i;
    }
    return -1;
}

std::int64_t naive_find_name(const std::string& s, std::int64_t from, std::int64_t to,
                             const std::string& name) {
    // The window is cut to the text, so the name and the byte after it are read inside both.
    const std::int64_t w = std::min<std::int64_t>(to, static_cast<std::int64_t>(s.size()));
    const auto m = static_cast<std::int64_t>(name.size());
    // Needs a start of 0 or more; unlike naive_find_kw it does not correct a negative one.
    for (std::int64_t p = from; p + 1 + m <= w; ++p) {
        if (s[static_cast<std::size_t>(p)] != '/') continue;
        if (s.compare(static_cast<std::size_t>(p + 1), name.size(), name) != 0) continue;
        // A name that ends exactly at the window's end is accepted before the next byte is looked
        // at, which also keeps the index inside the text.
        if (p + 1 + m == w || !vellix::continues_name(static_cast<std::uint8_t>(
                                  s[static_cast<std::size_t>(p + 1 + m)]))) {
            return p;
        }
    }
    return -1;
}

TEST(FastSearches, AgreeWithTheByteByByteDefinition) {
    // Few distinct bytes, so that near-misses and touching letters are common.
    const std::string alphabet = "objendstrmTyp/ _-x1\n";
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string s(rng() % 40, ' ');
        for (char& ch : s) ch = alphabet[rng() % alphabet.size()];
        const auto n = static_cast<std::int64_t>(s.size());
        // Runs from -2 to 5, so negative starts and starts past the end of a short text both
        // occur. The window's end goes up to 44, beyond the longest text of 39 bytes.
        const std::int64_t from = static_cast<std::int64_t>(rng() % 8) - 2;
        const std::int64_t to = static_cast<std::int64_t>(rng() % 45);
        for (const std::string kw : {"obj", "endobj", "stream", "o"}) {
            ASSERT_EQ(vellix::find_kw(as_bytes(s), from, kw), naive_find_kw(s, from, kw))
                << "find_kw '" << kw << "' from " << from << " in '" << s << "'";
        }
        // Brought into the range 0 to n for the name search, as its reference needs; the keyword
        // search above gets the raw value, negative ones included.
        const std::int64_t nfrom = from < 0 ? 0 : std::min(from, n);
        for (const std::string name : {"Type", "T", "Length"}) {
            ASSERT_EQ(vellix::find_name(as_bytes(s), nfrom, to, name),
                      naive_find_name(s, nfrom, to, name))
                << "find_name '" << name << "' [" << nfrom << ", " << to << ") in '" << s << "'";
        }
    }
}

TEST(FastSearches, AgreeOnEveryKeywordOfRealFiles) {
    VTEST_REQUIRE_CORPUS();
    int files = 0;
    for (const vtest::CorpusRow& row : vtest::corpus_manifest()) {
        if (row.set != "dev") continue;
        const std::string img = vtest::read_file(row.path());
        const Bytes b = as_bytes(img);
        for (const std::string kw : {"obj", "endstream"}) {
            // Both searches go through the file in step, each restarting one byte after its last
            // hit. The loop ends when they differ or when both have run out with -1, so the single
            // comparison after it covers every hit in the file.
            std::int64_t fast = vellix::find_kw(b, 0, kw);
            std::int64_t slow = naive_find_kw(img, 0, kw);
            while (fast >= 0 && fast == slow) {
                fast = vellix::find_kw(b, fast + 1, kw);
                slow = naive_find_kw(img, slow + 1, kw);
            }
            ASSERT_EQ(fast, slow) << row.file << " " << kw;
        }
        std::int64_t fast = vellix::find_name(b, 0, vellix::ssize(b), "Length");
        std::int64_t slow = naive_find_name(img, 0, vellix::ssize(b), "Length");
        while (fast >= 0 && fast == slow) {
            fast = vellix::find_name(b, fast + 1, vellix::ssize(b), "Length");
            slow = naive_find_name(img, slow + 1, vellix::ssize(b), "Length");
        }
        ASSERT_EQ(fast, slow) << row.file << " /Length";
        ++files;
    }
    // Guards against passing on an empty or nearly empty set of files, where the loop would have
    // compared little or nothing.
    EXPECT_GT(files, 50);
}

}  // namespace
