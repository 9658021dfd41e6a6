// Rewriting an object's strings: every string in both notations is found,
// comments and names are not strings, and only the outermost /Length changes.
#include <gtest/gtest.h>

#include <string>

#include "crypt/body_strings.h"
#include "crypt/object_methods.h"
#include "lex/value.h"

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

// A signature's /Contents stays as written wherever the signature dictionary
// stands: the object's own, or nested (a catalog's usage-rights signature).
TEST(BodyStrings, SignatureContentsStayAsTheyAre) {
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"the object's own", "<< /Type /Sig /ByteRange [0 1 2 3] /Contents <3082> /M (ab) >>",
         "<< /Type /Sig /ByteRange [0 1 2 3] /Contents <3082> /M <6261> >>"},
        {"nested in a catalog",
         "<< /Perms << /UR3 << /Type /Sig /ByteRange [0 1 2 3] /Contents (sig) >> >> /Lang (en) "
         ">>",
         "<< /Perms << /UR3 << /Type /Sig /ByteRange [0 1 2 3] /Contents (sig) >> >> /Lang <6E65> "
         ">>"},
        {"in an array", "[<< /Type /DocTimeStamp /ByteRange [] /Contents <01> >> (x)]",
         "[<< /Type /DocTimeStamp /ByteRange [] /Contents <01> >> <78>]"},
        {"no /ByteRange: not a signature", "<< /Type /Sig /Contents (ab) >>",
         "<< /Type /Sig /Contents <6261> >>"},
        {"not a signature", "<< /ByteRange [0 1] /Contents (ab) >>",
         "<< /ByteRange [0 1] /Contents <6261> >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vellix::ValueTree tree;
        const vellix::Bytes b = vellix::as_bytes(c.in);
        ASSERT_TRUE(tree.parse(b, 0, static_cast<std::int64_t>(c.in.size())).ok());
        const auto plain = vellix::signature_contents(tree.root(), 0);
        std::string out;
        vellix::rewrite_strings(
            b,
            [](vellix::Bytes in, std::vector<std::uint8_t>& o) {
                o.assign(in.rbegin(), in.rend());
            },
            -1, out, plain);
        EXPECT_EQ(out, c.out);
    }
}

}  // namespace
