// Encrypting a stream's data a piece at a time gives what encrypting it
// whole gives, wherever the pieces end, for every cipher.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "crypt/object_cipher.h"
#include "crypt/piecewise_encryptor.h"

namespace {

using Vec = std::vector<std::uint8_t>;

TEST(PiecewiseEncryptor, PiecesGiveTheWholeEncryption) {
    Vec data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const struct {
        const char* name;
        vellix::CryptMethod method;
        std::size_t key;
    } ciphers[] = {
        {"RC4 40", vellix::CryptMethod::RC4, 5},
        {"AES-128", vellix::CryptMethod::AESV2, 16},
        {"AES-256", vellix::CryptMethod::AESV3, 32},
    };
    // Lengths: empty, under one block, one block exactly, and several with
    // a partial last; pieces of one block and of several.
    const std::size_t lengths[] = {0, 5, 16, 1000};
    const std::size_t steps[] = {16, 48, 992};
    for (const auto& c : ciphers) {
        vellix::EncryptionParams p;
        p.key_bytes = static_cast<int>(c.key);
        const vellix::ObjectCipher cipher(p, Vec(c.key, 0x41));
        for (const std::size_t n : lengths) {
            Vec whole;
            ASSERT_TRUE(cipher.encrypt(c.method, 12, 0, 0, vellix::Bytes(data.data(), n), whole));
            EXPECT_EQ(whole.size(), vellix::encrypted_size(c.method, n));
            for (const std::size_t step : steps) {
                SCOPED_TRACE(std::string(c.name) + " length " + std::to_string(n) + " step " +
                             std::to_string(step));
                vellix::PiecewiseEncryptor enc(cipher, c.method, 12, 0, 0);
                Vec got;
                std::size_t at = 0;
                do {
                    const std::size_t k = std::min(step, n - at);
                    ASSERT_TRUE(enc.next(vellix::Bytes(data.data() + at, k), at + k == n, got));
                    at += k;
                } while (at < n);
                EXPECT_EQ(got, whole);
            }
        }
    }
}

TEST(PiecewiseEncryptor, AesRefusesAPieceOffTheBlockBeforeTheLast) {
    vellix::EncryptionParams p;
    const vellix::ObjectCipher cipher(p, Vec(16, 0x41));
    vellix::PiecewiseEncryptor enc(cipher, vellix::CryptMethod::AESV2, 3, 0, 0);
    const Vec data(20, 1);
    Vec out;
    EXPECT_FALSE(enc.next(vellix::Bytes(data.data(), data.size()), false, out));
}

}  // namespace
