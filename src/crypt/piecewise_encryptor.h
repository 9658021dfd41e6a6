// One stream's data encrypted a piece at a time, as it is written out, so
// that data too large to copy (an image lying in the input) never needs an
// encrypted copy in memory. The result is byte for byte what
// ObjectCipher::encrypt gives for the whole data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "crypt/crypto.h"
#include "crypt/object_cipher.h"

namespace vellix {

// What encrypting plain bytes with m gives in length: AES adds its IV and
// one to sixteen bytes of padding.
std::uint64_t encrypted_size(CryptMethod m, std::uint64_t plain);

class PiecewiseEncryptor {
  public:
    PiecewiseEncryptor(const ObjectCipher& cipher, CryptMethod m, std::int64_t num,
                       std::int64_t gen, std::uint64_t seq);

    // Appends the encryption of the next piece to out; last says the data
    // ends with it. Every piece before the last must be a multiple of 16
    // bytes long (for AES). False when the cipher refuses its key or the
    // pieces: nothing more may be written then.
    [[nodiscard]] bool next(Bytes piece, bool last, std::vector<std::uint8_t>& out);

  private:
    CryptMethod method_;
    std::vector<std::uint8_t> key_;
    std::array<std::uint8_t, 16> chain_{};  // AES: the IV, then the last block written
    bool started_ = false;
    std::optional<Rc4Stream> rc4_;
};

}  // namespace vellix
