// Damaged AES data decrypts as far as it goes and says what was wrong; the
// /Perms made for an AES-256 output decrypts to its /P and marker.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "crypt/crypto.h"
#include "crypt/object_cipher.h"
#include "crypt/standard_keys.h"

namespace {

using vellix::AesDamage;
using vellix::Bytes;
using vellix::CryptMethod;
using Vec = std::vector<std::uint8_t>;

Vec bytes(const std::string& s) {
    return Vec(s.begin(), s.end());
}

TEST(AesDamage, ReadAsFarAsItGoes) {
    vellix::EncryptionParams p;
    p.v = 4;
    p.r = 4;
    p.key_bytes = 16;
    const vellix::ObjectCipher c(p, Vec(16, 0x5A));
    const Vec text = bytes("BT (forty bytes of page content here) Tj");  // 40 bytes
    Vec sound;
    ASSERT_TRUE(c.encrypt(CryptMethod::AESV2, 7, 0, 0, Bytes(text), sound));
    ASSERT_EQ(sound.size(), 16u + 48u);  // the IV, two blocks and one of padding

    // The last block encrypted again without its padding: no padding to strip.
    Vec unpadded(sound.begin(), sound.begin() + 48);

    const struct {
        const char* name;
        Vec in;
        AesDamage damage;
        std::size_t size;   // of what decrypts
        std::size_t sound;  // leading bytes equal to the text
    } cases[] = {
        {"sound", sound, AesDamage::None, 40, 40},
        {"a partial last block", Vec(sound.begin(), sound.end() - 5), AesDamage::PartialBlock, 48,
         32},
        {"no padding", unpadded, AesDamage::BadPadding, 32, 32},
        {"shorter than the IV", Vec(sound.begin(), sound.begin() + 9), AesDamage::NoIv, 0, 0},
        {"the IV alone", Vec(sound.begin(), sound.begin() + 16), AesDamage::BadPadding, 0, 0},
        {"empty", Vec(), AesDamage::None, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Vec out;
        EXPECT_EQ(c.decrypt(CryptMethod::AESV2, 7, 0, Bytes(k.in), out), k.damage);
        EXPECT_EQ(out.size(), k.size);
        ASSERT_GE(out.size(), k.sound);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(k.sound),
                               text.begin()));
    }
    // RC4 has no blocks and nothing to be wrong.
    Vec out;
    EXPECT_EQ(c.decrypt(CryptMethod::RC4, 7, 0, Bytes(text), out), AesDamage::None);
    EXPECT_EQ(out.size(), text.size());
}

TEST(AesDamage, PermsMadeForAes256) {
    for (const bool metadata : {true, false}) {
        vellix::EncryptionParams p;
        p.v = 5;
        p.r = 6;
        p.p = -3904;
        p.encrypt_metadata = metadata;
        const Vec key(32, 0x33);
        const Vec perms = vellix::perms_entry(p, Bytes(key));
        ASSERT_EQ(perms.size(), 16u);
        Vec block = perms;
        ASSERT_TRUE(vellix::aes_cbc_decrypt(Bytes(key), {}, block));
        const auto pu = static_cast<std::uint32_t>(p.p);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(block[i], static_cast<std::uint8_t>(pu >> (8 * i)));
        for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(block[i], 0xFF);
        EXPECT_EQ(block[8], metadata ? 'T' : 'F');
        EXPECT_EQ(std::string(block.begin() + 9, block.begin() + 12), "adb");
        EXPECT_EQ(vellix::perms_entry(p, Bytes(key)), perms);  // the same every time
    }
    vellix::EncryptionParams p;
    EXPECT_TRUE(vellix::perms_entry(p, Bytes(Vec(16, 1))).empty());
}

}  // namespace
