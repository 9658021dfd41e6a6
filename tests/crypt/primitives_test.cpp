// The primitives against published test vectors (RFC 1321, FIPS 180-2, the
// classic RC4 vectors, NIST SP 800-38A F.2).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "crypt/crypto.h"

namespace {

using vellix::Bytes;

// Takes two digits per byte, so "2b7e" gives 0x2b and 0x7e. The bound i + 1 < size drops an odd
// last digit and makes an empty string give no bytes. A pair with no hex digit at all makes
// std::stoi throw, which fails the test.
std::vector<std::uint8_t> unhex(const std::string& h) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// A template so that digests and plain byte vectors can both be printed. High nibble first, in
// lower case: 0xd4 becomes "d4", so expected values must be written in lower case too.
template <typename C>
std::string hex(const C& c) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (const std::uint8_t b : c) {
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

Bytes text(std::string_view s) {
    return vellix::as_bytes(s);
}

TEST(Primitives, Digests) {
    const std::string abc = "abc";
    EXPECT_EQ(hex(vellix::md5(text(""))), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(hex(vellix::md5(text(abc))), "900150983cd24fb0d6963f7d28e17f72");
    // Pieces hash as their concatenation.
    const std::array<Bytes, 3> pieces = {text("a"), text(""), text("bc")};
    // The empty middle piece must add nothing and the piece boundaries must not show, so the
    // result equals the one-piece digest checked just before.
    EXPECT_EQ(vellix::md5(pieces), vellix::md5(text(abc)));
    const std::array<Bytes, 1> one = {text(abc)};
    EXPECT_EQ(hex(vellix::sha2(256, one)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(vellix::sha2(384, one)),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
              "8086072ba1e7cc2358baeca134c825a7");
    EXPECT_EQ(hex(vellix::sha2(512, one)),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    // 128 is no SHA-2 digest size; the refusal shows as an empty result.
    EXPECT_TRUE(vellix::sha2(128, one).empty());
}

TEST(Primitives, Rc4) {
    struct Case {
        std::string key, plain, cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data(c.plain.begin(), c.plain.end());
        // The cipher works in place: data holds the plaintext before this call and the ciphertext
        // after it. A refusal ends the test here, since the comparisons below would mean nothing.
        ASSERT_TRUE(vellix::rc4(text(c.key), data));
        EXPECT_EQ(hex(data), c.cipher) << c.key;
        vellix::rc4(text(c.key), data);  // the same stream undoes it
        EXPECT_EQ(std::string(data.begin(), data.end()), c.plain);
    }
    std::vector<std::uint8_t> data(4);
    // RC4 takes keys of 1 to 256 bytes, so the lengths just outside, 0 and 257, must be refused.
    // The temporary vector lives until the full expression ends, which keeps its pointer valid
    // during the call.
    EXPECT_FALSE(vellix::rc4(Bytes(), data));
    EXPECT_FALSE(vellix::rc4(Bytes(std::vector<std::uint8_t>(257).data(), 257), data));
}

TEST(Primitives, AesCbc) {
    const auto iv_v = unhex("000102030405060708090a0b0c0d0e0f");
    std::array<std::uint8_t, 16> iv{};
    std::copy(iv_v.begin(), iv_v.end(), iv.begin());
    // 64 digits are 32 bytes, two AES blocks: the first block depends on the IV, the second on
    // chaining from the first.
    const std::string plain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51";
    struct Case {
        std::string key, cipher;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
    };
    // The key length picks the cipher: 32 digits make a 16-byte AES-128 key, 64 digits a 32-byte
    // AES-256 key. All four calls share one iv, so the expected values also need each call to
    // leave it unchanged.
    for (const Case& c : cases) {
        const auto key = unhex(c.key);
        auto data = unhex(plain);
        ASSERT_TRUE(vellix::aes_cbc_encrypt(Bytes(key.data(), key.size()), iv, data));
        EXPECT_EQ(hex(data), c.cipher);
        ASSERT_TRUE(vellix::aes_cbc_decrypt(Bytes(key.data(), key.size()), iv, data));
        EXPECT_EQ(hex(data), plain);
    }
    // Four bytes are not a whole 16-byte block, and encryption must refuse them instead of
    // padding.
    auto odd = unhex("00112233");
    const auto key = unhex(cases[0].key);
    EXPECT_FALSE(vellix::aes_cbc_encrypt(Bytes(key.data(), key.size()), iv, odd));
    EXPECT_FALSE(vellix::aes_cbc_decrypt(Bytes(key.data(), 24), iv, odd));
}

}  // namespace
