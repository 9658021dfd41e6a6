// A decrypted stream's dictionary loses the /Crypt filter that named its
// encryption, and keeps every other filter and parameter in order; the
// identity filter, which encrypts nothing, stays.
#include <gtest/gtest.h>

#include <string>

#include "crypt/object_methods.h"

namespace {

// Filters and parameters pair up by position, so removing /Crypt from the front of the array also
// removes the first /DecodeParms entry, and the null left behind still belongs to /FlateDecode.
// When nothing remains, both keys go entirely. A /Crypt filter without parameters counts as the
// identity filter and is kept.
TEST(CryptFilter, LeavesTheDecryptedDictionary) {
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"the only filter", "<< /Filter /Crypt /DecodeParms << /Name /StdCF >> /Length 5 >>",
         "<<   /Length 5 >>"},
        {"first of a chain",
         "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /StdCF >> null] /Length 9 >>",
         "<< /Filter [/FlateDecode] /DecodeParms [null] /Length 9 >>"},
        {"parameters after the filter",
         "<< /DecodeParms [<< /Name /X >> << /Predictor 12 >>] /Filter [/Crypt /FlateDecode] >>",
         "<< /DecodeParms [<< /Predictor 12 >>] /Filter [/FlateDecode] >>"},
        {"a lone filter in an array",
         "<< /Length 3 /Filter [/Crypt] /DecodeParms [<< /Name /F >>] >>", "<< /Length 3   >>"},
        {"a name written with an escape", "<< /Filter /Cr#79pt /DecodeParms << /Name /F >> >>",
         "<<   >>"},
        {"the identity filter stays (no parameters)", "<< /Length 3 /Filter /Crypt >>",
         "<< /Length 3 /Filter /Crypt >>"},
        {"the identity filter stays (named)",
         "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null] >>",
         "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null] >>"},
        {"a crypt filter that is not first stays", "<< /Filter [/FlateDecode /Crypt] >>",
         "<< /Filter [/FlateDecode /Crypt] >>"},
        {"no filter", "<< /Length 4 /Type /Crypt >>", "<< /Length 4 /Type /Crypt >>"},
        {"nested /Filter is not the stream's", "<< /X << /Filter /Crypt >> /Length 2 >>",
         "<< /X << /Filter /Crypt >> /Length 2 >>"},
    };
    // The comparison is exact to the byte. Blanks around a removed entry stay, which is why the
    // first case expects three of them before /Length. Escaped names must be decoded before they
    // are compared: #79 is 'y', so /Cr#79pt is /Crypt.
    for (const auto& c : cases) EXPECT_EQ(vellix::without_crypt_filter(c.in), c.out) << c.name;
}

}  // namespace
