// The file key of every revision against qpdf's: fixtures are encrypted by
// qpdf at test time, then opened here with the user and the owner password,
// and the key found must be the one qpdf shows.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "crypt/standard_keys.h"
#include "load/doc.h"
#include "support/fixture.h"

namespace {

using vellix::LoadOptions;
using vellix::PdfDoc;

std::string hex(vellix::Bytes b) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (const std::uint8_t c : b) {
        s.push_back(kHex[c >> 4]);
        s.push_back(kHex[c & 15]);
    }
    return s;
}

bool have_qpdf() {
    int status = 0;
    vtest::run_command("command -v qpdf >/dev/null", &status);
    return status == 0;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// "Encryption key = ..." of qpdf's report for file opened with password.
std::string qpdf_key(const std::string& file, const std::string& password) {
    const std::string out = vtest::run_command("qpdf --show-encryption-key --show-encryption " +
                                               quoted("--password=" + password) + " " + file);
    const auto at = out.find("Encryption key = ");
    if (at == std::string::npos) return "";
    return out.substr(at + 17, out.find('\n', at) - at - 17);
}

struct Revision {
    const char* name;
    std::string args;  // after "--encrypt USER OWNER"
    int r;
    std::string user, owner;
};

TEST(FileKeys, EveryRevisionMatchesQpdf) {
    if (!have_qpdf()) GTEST_SKIP() << "qpdf not installed";
    const std::string src = std::string(VELLIX_SOURCE_DIR) + "/examples/sample.pdf";
    const Revision cases[] = {
        {"R2 RC4 40", "40 --print=n --modify=n", 2, "user", "owner"},
        {"R3 RC4 128", "128 --use-aes=n --print=low", 3, "user", "owner"},
        {"R4 RC4 128 crypt filters", "128 --use-aes=n --force-V4", 4, "user", "owner"},
        {"R4 AES-128", "128 --use-aes=y", 4, "user", "owner"},
        {"R4 AES-128 metadata in clear", "128 --use-aes=y --cleartext-metadata", 4, "user", "o"},
        {"R5 AES-256", "256 --force-R5", 5, "user", "owner"},
        {"R6 AES-256", "256", 6, "user", "owner"},
        {"R6 AES-256 metadata in clear", "256 --cleartext-metadata --extract=n", 6, "u", "o"},
        {"R6 empty user password", "256", 6, "", "owner"},
        {"R3 Latin-1 password", "128 --use-aes=n", 3, "p\xC3\xA4sswort", "\xC3\xB6wner"},
        {"R6 UTF-8 password", "256", 6, "p\xC3\xA4sswort", "\xE2\x82\xAC-owner"},
    };
    vtest::TempDir dir;
    for (const Revision& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.join("enc.pdf");
        int status = 0;
        const std::string made = vtest::run_command(
            "qpdf --allow-weak-crypto --encrypt " + quoted(c.user) + " " + quoted(c.owner) + " " +
                c.args + " -- " + src + " " + file + " 2>&1",
            &status);
        ASSERT_EQ(status, 0) << made;
        const std::string want = qpdf_key(file, c.owner);
        ASSERT_FALSE(want.empty());
        for (const std::string& pw : {c.user, c.owner}) {
            PdfDoc doc;
            LoadOptions o{true, pw};
            ASSERT_TRUE(vellix::doc_load(file.c_str(), doc, o)) << vellix::error_text();
            ASSERT_TRUE(doc.security);
            EXPECT_EQ(hex(doc.security->cipher.file_key()), want) << pw;
            EXPECT_EQ(doc.security->cipher.params().r, c.r);
            // The password given is the one tried: the owner's opens as the
            // owner even when the user password is empty.
            const bool as_user = pw == c.user;
            EXPECT_EQ(doc.security->opened_as,
                      as_user ? vellix::PasswordRole::User : vellix::PasswordRole::Owner);
            EXPECT_TRUE(doc.security->perms_match);
            EXPECT_EQ(doc.pages.size(), 3u);
            EXPECT_FALSE(doc.encrypted);
        }
        PdfDoc doc;
        // A wrong password is refused, also where the empty one would open the file.
        EXPECT_FALSE(vellix::doc_load(file.c_str(), doc, LoadOptions{true, "not it"}));
        EXPECT_NE(std::string(vellix::error_text()).find("wrong password"), std::string::npos);
        EXPECT_EQ(vellix::doc_load(file.c_str(), doc, LoadOptions{true, std::nullopt}),
                  c.user.empty());
        // The calls themselves keep refusing encrypted files.
        EXPECT_FALSE(vellix::doc_load(file.c_str(), doc));
        EXPECT_EQ(std::string(vellix::error_text()), "encrypted PDFs are not supported: " + file);
    }
}

TEST(FileKeys, PasswordBytes) {
    struct Case {
        int r;
        std::string in, out;
    } cases[] = {
        {4, "abc", "abc"},
        {4, "p\xC3\xA4ss", "p\xE4ss"},        // Latin-1 for the older revisions
        {4, "\xE2\x82\xAC", "\xE2\x82\xAC"},  // beyond Latin-1: the bytes as given
        {6, "p\xC3\xA4ss", "p\xC3\xA4ss"},    // UTF-8 for AES-256
        {6,
         "a\xC2\xA0"
         "b\xC2\xAD"
         "c",
         "a bc"},  // no-break space, soft hyphen
        {6,
         "a\xE2\x80\x8B"
         "b",
         "ab"},                       // zero-width space maps to nothing
        {6, "\xFF\xFE", "\xFF\xFE"},  // not UTF-8: as given
        {6, std::string(200, 'x'), std::string(127, 'x')},
    };
    for (const Case& c : cases) {
        const auto got = vellix::password_bytes(c.r, c.in);
        EXPECT_EQ(std::string(got.begin(), got.end()), c.out) << c.in;
    }
}

}  // namespace
