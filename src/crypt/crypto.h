// The few cryptographic primitives the standard security handler needs,
// over a buffer at a time: MD5, SHA-256/384/512, RC4 and AES-CBC without
// padding. The system library does the work; nothing here is a cipher.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "lex/bytes.h"

struct arcfour_ctx;

namespace vellix {

using Md5Digest = std::array<std::uint8_t, 16>;

// MD5 of the concatenated pieces.
Md5Digest md5(std::span<const Bytes> pieces);
Md5Digest md5(Bytes data);

// SHA-256, SHA-384 or SHA-512 (bits says which) of the concatenated pieces.
std::vector<std::uint8_t> sha2(int bits, std::span<const Bytes> pieces);

// RC4 with a key of 1 to 256 bytes over data in place; false for another
// key length.
bool rc4(Bytes key, std::span<std::uint8_t> data);

// RC4 over data given a piece at a time, the key stream running on from one
// piece to the next.
class Rc4Stream {
  public:
    // ok() is false for a key of another length than 1 to 256 bytes.
    explicit Rc4Stream(Bytes key);
    ~Rc4Stream();
    Rc4Stream(const Rc4Stream&) = delete;
    Rc4Stream& operator=(const Rc4Stream&) = delete;
    bool ok() const { return ctx_ != nullptr; }
    void crypt(std::span<std::uint8_t> data);

  private:
    std::unique_ptr<arcfour_ctx> ctx_;
};

// AES-128 or AES-256 (by the key's length, 16 or 32 bytes) in CBC mode over
// data in place, whose length must be a multiple of 16. False for another key
// or data length.
bool aes_cbc_encrypt(Bytes key, const std::array<std::uint8_t, 16>& iv,
                     std::span<std::uint8_t> data);
bool aes_cbc_decrypt(Bytes key, const std::array<std::uint8_t, 16>& iv,
                     std::span<std::uint8_t> data);

}  // namespace vellix
