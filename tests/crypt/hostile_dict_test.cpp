// Damaged and hostile encryption dictionaries: each is refused with a message
// that says what is wrong, and none is read past its bounds.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "load/doc.h"
#include "support/fixture.h"

namespace {

const std::string kO = "<" + std::string(64, 'A') + ">";  // 32 bytes
const std::string kU = "<" + std::string(64, 'B') + ">";
// 96 hex digits make 48 bytes, the length /O and /U need at revision 6; the 32-byte strings above
// are long enough only for the older revisions.
const std::string k48 = "<" + std::string(96, 'C') + ">";
// 32 bytes, for the /OE and /UE entries of revision 6.
const std::string k32 = "<" + std::string(64, 'D') + ">";
// /Encrypt points at object 9, where the test places each case's dictionary. Cases about the
// reference itself bring their own trailer.
const std::string kTrailer =
    "/Root 1 0 R /Encrypt 9 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00>]";

// A complete dictionary for a 128-bit key. Cases damage one part of it by replacing text, so a
// changed spelling or spacing here would break their searches. Unchanged, it gets as far as the
// password check, which the last case relies on.
std::string rc4_dict(const std::string& extra) {
    return "<< /Filter /Standard /V 2 /R 3 /Length 128 /P -4 /O " + kO + " /U " + kU + " " + extra +
           " >>";
}

// The argument carries the crypt filter entries, and a /Length where a case needs one.
std::string v4_dict(const std::string& cf) {
    return "<< /Filter /Standard /V 4 /R 4 /P -4 /O " + kO + " /U " + kU + " " + cf + " >>";
}

TEST(HostileEncryption, RefusedWithAReason) {
    struct Case {
        const char* name;
        std::string dict;  // object 9
        std::string message;
        std::string trailer = kTrailer;
    } cases[] = {
        {"public-key handler", "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /R 4 >>",
         "security handler /Adobe.PubSec is not supported"},
        {"unknown handler", "<< /Filter /MyLock /V 2 >>",
         "security handler /MyLock is not supported"},
        {"no handler", "<< /V 2 /R 3 >>", "names no security handler"},
        {"unknown /V", rc4_dict("").replace(rc4_dict("").find("/V 2"), 4, "/V 7"),
         "encryption algorithm /V 7 is not supported"},
        {"unpublished /V 3", rc4_dict("").replace(rc4_dict("").find("/V 2"), 4, "/V 3"),
         "encryption algorithm /V 3 is not supported"},
        {"/R past /V", rc4_dict("").replace(rc4_dict("").find("/R 3"), 4, "/R 6"),
         "revision /R 6 does not fit /V 2"},
        {"truncated /O", "<< /Filter /Standard /V 2 /R 3 /P -4 /O <0011> /U " + kU + " >>",
         "/O or /U is missing or too short"},
        {"truncated /U of R6",
         "<< /Filter /Standard /V 5 /R 6 /P -4 /O " + k48 + " /U " + kU + " /OE " + k32 + " /UE " +
             k32 + " >>",
         "/O or /U is missing or too short"},
        {"R6 without /UE",
         "<< /Filter /Standard /V 5 /R 6 /P -4 /O " + k48 + " /U " + k48 + " /OE " + k32 + " >>",
         "/OE or /UE is missing or too short"},
        {"huge /Length",
         rc4_dict("").replace(rc4_dict("").find("/Length 128"), 11,
                              "/Length 99999999999999999999999"),
         "/Length ? is not a multiple of 8 from 40 to 128"},
        {"long /Length", rc4_dict("").replace(rc4_dict("").find("/Length 128"), 11, "/Length 4096"),
         "/Length 4096 is not a multiple of 8 from 40 to 128"},
        {"huge /O",
         "<< /Filter /Standard /V 2 /R 3 /P -4 /O <" + std::string(100000, 'A') + "> /U " + kU +
             " >>",
         "/O or /U is missing or too short"},
        {"no /P", "<< /Filter /Standard /V 2 /R 3 /O " + kO + " /U " + kU + " >>", "no usable /P"},
        {"undefined stream filter", v4_dict("/StmF /Elsewhere"),
         "crypt filter /Elsewhere is not defined"},
        {"crypt filters by reference (a loop to itself)", v4_dict("/CF 9 0 R /StmF /StdCF"),
         "/CF is not a dictionary"},
        {"filter naming a filter", v4_dict("/CF << /StdCF /StdCF >> /StmF /StdCF"),
         "crypt filter /StdCF is not defined"},
        {"unknown method", v4_dict("/CF << /StdCF << /CFM /Rot13 >> >> /StmF /StdCF"),
         "crypt filter method /Rot13 is not supported"},
        {"a string filter naming no cipher",
         v4_dict("/CF << /StdCF << /CFM /None /Length 16 >> >> /StmF /Identity /StrF /StdCF"),
         "crypt filter /StdCF (the /StrF) names no cipher (/CFM /None)"},
        {"a stream filter without /CFM", v4_dict("/CF << /Std << /Length 16 >> >> /StmF /Std"),
         "crypt filter /Std (the /StmF) has no /CFM"},
        {"AES-128 filter with a 40-bit key",
         v4_dict("/Length 40 /CF << /StdCF << /CFM /AESV2 >> >> /StmF /StdCF /StrF /StdCF"),
         "crypt filter /StdCF uses AESV2, which needs a 128-bit key, not /Length 40"},
        {"AES-256 filter under /V 4", v4_dict("/CF << /StdCF << /CFM /AESV3 >> >> /StrF /StdCF"),
         "do not fit encryption algorithm /V 4"},
        {"deep nesting before every key",
         "<< /X " + std::string(5000, '[') + std::string(5000, ']') + rc4_dict("").substr(2),
         "the encryption dictionary is damaged"},
        {"missing dictionary", rc4_dict(""), "encryption dictionary (object 12) is missing",
         "/Root 1 0 R /Encrypt 12 0 R"},
        {"unusable /Encrypt", rc4_dict(""), "damaged /Encrypt entry", "/Root 1 0 R /Encrypt (x)"},
        {"the password opens nothing", rc4_dict(""), "wrong password"},
    };
    vtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf =
            vtest::make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
                             {9, c.dict}},
                            c.trailer);
        const std::string path = dir.file("h.pdf", pdf);
        vellix::PdfDoc doc;
        ASSERT_FALSE(vellix::doc_load(path.c_str(), doc, vellix::LoadOptions{true, "pw"}));
        const std::string msg = vellix::error_text();
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        EXPECT_TRUE(msg.ends_with(": " + path)) << msg;
    }
}

}  // namespace
