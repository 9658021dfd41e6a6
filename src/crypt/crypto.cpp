// The primitives over Nettle.
#include "crypt/crypto.h"

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

namespace vellix {
namespace {

// One AES key size: its context and Nettle's functions for it. The CBC
// driver calls the block function through a generic pointer, hence block().
template <class Ctx, void (*SetEncrypt)(Ctx*, const std::uint8_t*),
          void (*SetDecrypt)(Ctx*, const std::uint8_t*),
          void (*Encrypt)(const Ctx*, std::size_t, std::uint8_t*, const std::uint8_t*),
          void (*Decrypt)(const Ctx*, std::size_t, std::uint8_t*, const std::uint8_t*)>
struct Aes {
    // Enc is a template argument, not a run-time one, so that each direction is a plain function
    // of the signature Nettle's CBC driver expects, with the context as a const void pointer.
    template <bool Enc>
    static void block(const void* ctx, std::size_t n, std::uint8_t* dst, const std::uint8_t* src) {
        (Enc ? Encrypt : Decrypt)(static_cast<const Ctx*>(ctx), n, dst, src);
    }

    // Nettle gets the key as a bare pointer, so the caller must already have matched the key's
    // length to Ctx. chain is overwritten as the blocks go through.
    static void cbc(Bytes key, std::uint8_t* chain, std::span<std::uint8_t> data, bool encrypt) {
        Ctx ctx;
        if (encrypt) {
            SetEncrypt(&ctx, key.data());
            cbc_encrypt(&ctx, block<true>, AES_BLOCK_SIZE, chain, data.size(), data.data(),
                        data.data());
        } else {
            SetDecrypt(&ctx, key.data());
            // Source and destination are the same buffer, which Nettle's CBC decryption allows.
            cbc_decrypt(&ctx, block<false>, AES_BLOCK_SIZE, chain, data.size(), data.data(),
                        data.data());
        }
    }
};
using Aes128 =
    Aes<aes128_ctx, aes128_set_encrypt_key, aes128_set_decrypt_key, aes128_encrypt, aes128_decrypt>;
using Aes256 =
    Aes<aes256_ctx, aes256_set_encrypt_key, aes256_set_decrypt_key, aes256_encrypt, aes256_decrypt>;

bool aes_cbc(Bytes key, const std::array<std::uint8_t, 16>& iv, std::span<std::uint8_t> data,
             bool encrypt) {
    // Nettle's CBC functions assert whole blocks, so 20 bytes, say, must be turned away here, with
    // data still untouched.
    if (data.size() % AES_BLOCK_SIZE != 0) return false;
    // A copy, because Nettle leaves the last ciphertext block in the chaining buffer while the
    // caller's iv is const.
    std::array<std::uint8_t, 16> chain = iv;
    // With no data there is nothing to run, and the result tells only whether the key length is
    // one that would be accepted.
    if (data.empty()) return key.size() == 16 || key.size() == 32;
    if (key.size() == 16) {
        Aes128::cbc(key, chain.data(), data, encrypt);
        return true;
    }
    if (key.size() == 32) {
        Aes256::cbc(key, chain.data(), data, encrypt);
        return true;
    }
    return false;
}

}  // namespace

Md5Digest md5(std::span<const Bytes> pieces) {
    md5_ctx ctx;
    md5_init(&ctx);
    // Feeding the pieces one after another gives the digest of their concatenation without joining
    // them in a buffer; an empty piece changes nothing.
    for (const Bytes p : pieces) md5_update(&ctx, p.size(), p.data());
    Md5Digest d;
    md5_digest(&ctx, d.size(), d.data());
    return d;
}

Md5Digest md5(Bytes data) {
    // The span points at the parameter itself, which lives until the inner call has returned.
    return md5(std::span<const Bytes>(&data, 1));
}

namespace {

// One SHA-2 size: its context and Nettle's functions for it.
template <class Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, std::size_t, const std::uint8_t*),
          void (*Digest)(Ctx*, std::size_t, std::uint8_t*), std::size_t Size>
std::vector<std::uint8_t> sha_digest(std::span<const Bytes> pieces) {
    Ctx ctx;
    Init(&ctx);
    for (const Bytes p : pieces) Update(&ctx, p.size(), p.data());
    std::vector<std::uint8_t> d(Size);
    Digest(&ctx, d.size(), d.data());
    return d;
}

}  // namespace

std::vector<std::uint8_t> sha2(int bits, std::span<const Bytes> pieces) {
    switch (bits) {
        case 256:
            return sha_digest<sha256_ctx, sha256_init, sha256_update, sha256_digest,
                              SHA256_DIGEST_SIZE>(pieces);
        case 384:
            return sha_digest<sha384_ctx, sha384_init, sha384_update, sha384_digest,
                              SHA384_DIGEST_SIZE>(pieces);
        case 512:
            return sha_digest<sha512_ctx, sha512_init, sha512_update, sha512_digest,
                              SHA512_DIGEST_SIZE>(pieces);
        default:
            // Another size gives an empty vector, so a caller passing a computed bits value must
            // be ready for a digest of no bytes.
            return {};
    }
}

bool rc4(Bytes key, std::span<std::uint8_t> data) {
    // Checked first because Nettle asserts the key length instead of reporting it.
    if (key.size() < ARCFOUR_MIN_KEY_SIZE || key.size() > ARCFOUR_MAX_KEY_SIZE) return false;
    arcfour_ctx ctx;
    arcfour_set_key(&ctx, key.size(), key.data());
    // RC4 XORs a key stream into the data, so the same call encrypts and decrypts. The key stream
    // starts afresh on each call, so one text must not be split over several calls.
    arcfour_crypt(&ctx, data.size(), data.data(), data.data());
    return true;
}

Rc4Stream::Rc4Stream(Bytes key) {
    if (key.size() < ARCFOUR_MIN_KEY_SIZE || key.size() > ARCFOUR_MAX_KEY_SIZE) return;
    ctx_ = std::make_unique<arcfour_ctx>();
    arcfour_set_key(ctx_.get(), key.size(), key.data());
}

Rc4Stream::~Rc4Stream() = default;

void Rc4Stream::crypt(std::span<std::uint8_t> data) {
    if (ctx_) arcfour_crypt(ctx_.get(), data.size(), data.data(), data.data());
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
