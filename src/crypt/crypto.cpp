// The primitives over Nettle.
#include "crypt/crypto.h"

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

namespace vellix {
namespace {

// Nettle's CBC driver calls the block function through a generic pointer;
// these have exactly that signature.
void aes128_enc(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
    aes128_encrypt(static_cast<const aes128_ctx*>(ctx), n, dst, src);
}
void aes128_dec(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
    aes128_decrypt(static_cast<const aes128_ctx*>(ctx), n, dst, src);
}
void aes256_enc(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
    aes256_encrypt(static_cast<const aes256_ctx*>(ctx), n, dst, src);
}
void aes256_dec(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
    aes256_decrypt(static_cast<const aes256_ctx*>(ctx), n, dst, src);
}

bool aes_cbc(Bytes key, const std::array<std::uint8_t, 16>& iv, std::span<std::uint8_t> data,
             bool encrypt) {
    if (data.size() % AES_BLOCK_SIZE != 0) return false;
    std::array<std::uint8_t, 16> chain = iv;
    if (data.empty()) return key.size() == 16 || key.size() == 32;
    if (key.size() == 16) {
        aes128_ctx ctx;
        if (encrypt) {
            aes128_set_encrypt_key(&ctx, key.data());
            cbc_encrypt(&ctx, aes128_enc, AES_BLOCK_SIZE, chain.data(), data.size(), data.data(),
                        data.data());
        } else {
            aes128_set_decrypt_key(&ctx, key.data());
            cbc_decrypt(&ctx, aes128_dec, AES_BLOCK_SIZE, chain.data(), data.size(), data.data(),
                        data.data());
        }
        return true;
    }
    if (key.size() == 32) {
        aes256_ctx ctx;
        if (encrypt) {
            aes256_set_encrypt_key(&ctx, key.data());
            cbc_encrypt(&ctx, aes256_enc, AES_BLOCK_SIZE, chain.data(), data.size(), data.data(),
                        data.data());
        } else {
            aes256_set_decrypt_key(&ctx, key.data());
            cbc_decrypt(&ctx, aes256_dec, AES_BLOCK_SIZE, chain.data(), data.size(), data.data(),
                        data.data());
        }
        return true;
    }
    return false;
}

}  // namespace

Md5Digest md5(std::span<const Bytes> pieces) {
    md5_ctx ctx;
    md5_init(&ctx);
    for (const Bytes p : pieces) md5_update(&ctx, p.size(), p.data());
    Md5Digest d;
    md5_digest(&ctx, d.size(), d.data());
    return d;
}

Md5Digest md5(Bytes data) {
    return md5(std::span<const Bytes>(&data, 1));
}

std::vector<std::uint8_t> sha2(int bits, std::span<const Bytes> pieces) {
    std::vector<std::uint8_t> d;
    if (bits == 256) {
        sha256_ctx ctx;
        sha256_init(&ctx);
        for (const Bytes p : pieces) sha256_update(&ctx, p.size(), p.data());
        d.resize(SHA256_DIGEST_SIZE);
        sha256_digest(&ctx, d.size(), d.data());
    } else if (bits == 384) {
        sha384_ctx ctx;
        sha384_init(&ctx);
        for (const Bytes p : pieces) sha384_update(&ctx, p.size(), p.data());
        d.resize(SHA384_DIGEST_SIZE);
        sha384_digest(&ctx, d.size(), d.data());
    } else if (bits == 512) {
        sha512_ctx ctx;
        sha512_init(&ctx);
        for (const Bytes p : pieces) sha512_update(&ctx, p.size(), p.data());
        d.resize(SHA512_DIGEST_SIZE);
        sha512_digest(&ctx, d.size(), d.data());
    }
    return d;
}

bool rc4(Bytes key, std::span<std::uint8_t> data) {
    if (key.size() < ARCFOUR_MIN_KEY_SIZE || key.size() > ARCFOUR_MAX_KEY_SIZE) return false;
    arcfour_ctx ctx;
    arcfour_set_key(&ctx, key.size(), key.data());
    arcfour_crypt(&ctx, data.size(), data.data(), data.data());
    return true;
}

bool aes_cbc_encrypt(Bytes key, const std::array<std::uint8_t, 16>& iv,
                     std::span<std::uint8_t> data) {
    return aes_cbc(key, iv, data, true);
}

bool aes_cbc_decrypt(Bytes key, const std::array<std::uint8_t, 16>& iv,
                     std::span<std::uint8_t> data) {
    return aes_cbc(key, iv, data, false);
}

}  // namespace vellix
