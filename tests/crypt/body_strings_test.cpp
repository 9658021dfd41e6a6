// Rewriting an object's strings: every string in both notations is found,
// comments and names are not strings, and only the outermost /Length changes.
#include <gtest/gtest.h>

#include <string>

#include "crypt/body_strings.h"

namespace {

// The transform under test marks each string by reversing it.
std::string rewrite(const std::string& body, std::int64_t length = -1) {
    std::string out;
    vellix::rewrite_strings(
        vellix::as_bytes(body),
        [](vellix::Bytes in, std::vector<std::uint8_t>& o) { o.assign(in.rbegin(), in.rend()); },
        length, out);
    return out;
}

TEST(BodyStrings, EveryStringAndOnlyStrings) {
    struct Case {
        std::string in, out;
        std::int64_t length = -1;
    } cases[] = {
        {"(ab)", "<6261>"},
        {"<< /T (a\\)b\\061) /H <41 42 4> >>", "<< /T <3162296 1> /H <404241> >>"},
        {"[(x(y)z) <>] % (no string\n(q)", "[<7A2979287 8> <>] % (no string\n<71>"},
        {"(line\\\nend\\r)", "<0D646E65656E696C>"},
        {"/Name#28 (s)", "/Name#28 <73>"},
        {"(open", "(open"},
        {"<< /Length 12 0 R /Filter /FlateDecode >>", "<< /Length 5 /Filter /FlateDecode >>", 5},
        {"<< /D << /Length 1 >> /Length 7 >>", "<< /D << /Length 1 >> /Length 9 >>", 9},
        {"<< /Type /XObject >>", "<</Length 3  /Type /XObject >>", 3},
    };
    for (Case& c : cases) {
        std::erase(c.out, ' ');
        std::string got = rewrite(c.in, c.length);
        std::erase(got, ' ');
        EXPECT_EQ(got, c.out) << c.in;
    }
}

}  // namespace
