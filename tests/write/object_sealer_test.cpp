// The sealer encrypts an object the writer has just finished, or refuses it;
// it never lets a stream's data out plain, whatever its dictionary holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "crypt/doc_security.h"
#include "write/object_sealer.h"
#include "write/output_image.h"

namespace {

vellix::DocSecurity rc4_security() {
    vellix::EncryptionParams p;
    p.v = 1;
    p.r = 2;
    return vellix::DocSecurity{
        vellix::ObjectCipher(p, {1, 2, 3, 4, 5}), vellix::PasswordRole::User, true, {}, {}};
}

TEST(ObjectSealer, NoStreamDataGoesOutPlain) {
    const std::string secret = "0 0 m 72 72 l S % classified plan";
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const struct {
        const char* name;
        std::string dict;
        bool sealed;
    } cases[] = {
        {"a plain dictionary", "<< /Length 33 >>", true},
        {"a dictionary the tree cannot hold (nested too deep)", "<< /A " + deep + " /Length 33 >>",
         false},
    };
    const vellix::DocSecurity sec = rc4_security();
    for (const auto& c : cases) {
        vellix::ByteBuf buf(1 << 20);
        vellix::OutputImage out(buf, false);
        const std::string text =
            "7 0 obj\n" + c.dict + "\nstream\n" + secret + "\nendstream\nendobj\n";
        out.append(text.data(), text.size());
        vellix::ObjectSealer sealer(sec);
        const bool sealed = sealer.seal(out, 7, 0);
        EXPECT_EQ(sealed, c.sealed) << c.name;
        // Refused, the object stays as written and the caller fails the output.
        if (sealed)
            EXPECT_EQ(buf.view().find("classified"), std::string::npos) << c.name;
        else
            EXPECT_EQ(buf.view(), text) << c.name;
    }
}

}  // namespace
