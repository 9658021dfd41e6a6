// The per-object encryption of strings and streams: the object key from the
// file key and the object's number and generation, then RC4 or AES-CBC.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "crypt/encryption_params.h"

namespace vellix {

// What was wrong with AES data as it decrypted, the first found.
enum class AesDamage : std::uint8_t {
    None,
    NoIv,          // shorter than the 16-byte IV: nothing decrypts
    PartialBlock,  // a length that is not a multiple of 16
    BadPadding,    // the last block holds no padding: kept whole
};

class ObjectCipher {
  public:
    ObjectCipher(EncryptionParams params, std::vector<std::uint8_t> file_key);

    const EncryptionParams& params() const { return params_; }
    Bytes file_key() const { return Bytes(key_.data(), key_.size()); }

    // Decrypts in, the data of object (num, gen), into out. AES data carries
    // its IV first. Damaged AES data is read as far as it goes, never past:
    // a last partial block is filled with zeros and decrypted, data whose
    // last block holds no padding is kept whole, data shorter than the IV
    // gives nothing; the damage is returned.
    AesDamage decrypt(CryptMethod m, std::int64_t num, std::int64_t gen, Bytes in,
                      std::vector<std::uint8_t>& out) const;

    // Encrypts in into out. AES IVs are derived from the file key, the object
    // and seq (distinct for every string or stream of one object), so equal
    // inputs give equal outputs and no IV repeats within a file. False (out
    // empty) when the cipher refuses the key: nothing is left in plain text.
    [[nodiscard]] bool encrypt(CryptMethod m, std::int64_t num, std::int64_t gen, std::uint64_t seq,
                               Bytes in, std::vector<std::uint8_t>& out) const;

    // The key of object (num, gen) for m, and the IV encrypt gives its
    // string or stream seq: what an encryption a piece at a time starts from.
    std::vector<std::uint8_t> object_key(CryptMethod m, std::int64_t num, std::int64_t gen) const;
    std::array<std::uint8_t, 16> iv_for(std::int64_t num, std::int64_t gen,
                                        std::uint64_t seq) const;

  private:
    EncryptionParams params_;
    std::vector<std::uint8_t> key_;
};

}  // namespace vellix
