// AES-CBC carries its chain from one piece to the next through the last
// ciphertext block; RC4 carries its key stream.
#include "crypt/piecewise_encryptor.h"

namespace vellix {
namespace {

constexpr std::size_t kBlock = 16;

}  // namespace

std::uint64_t encrypted_size(CryptMethod m, std::uint64_t plain) {
    if (m == CryptMethod::Identity || m == CryptMethod::RC4) return plain;
    return kBlock + (plain / kBlock + 1) * kBlock;
}

PiecewiseEncryptor::PiecewiseEncryptor(const ObjectCipher& cipher, CryptMethod m, std::int64_t num,
                                       std::int64_t gen, std::uint64_t seq)
    : method_(m) {
    if (m == CryptMethod::Identity) return;
    key_ = cipher.object_key(m, num, gen);
    if (m == CryptMethod::RC4) {
        rc4_.emplace(Bytes(key_.data(), key_.size()));
        return;
    }
    chain_ = cipher.iv_for(num, gen, seq);
}

bool PiecewiseEncryptor::next(Bytes piece, bool last, std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    if (method_ == CryptMethod::Identity) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
    }
    if (rc4_) {
        if (!rc4_->ok()) return false;
        out.insert(out.end(), piece.begin(), piece.end());
        rc4_->crypt(std::span<std::uint8_t>(out).subspan(at));
        return true;
    }
    if (!last && piece.size() % kBlock != 0) return false;
    if (!started_) {
        out.insert(out.end(), chain_.begin(), chain_.end());
        started_ = true;
    }
    const std::size_t from = out.size();
    out.insert(out.end(), piece.begin(), piece.end());
    if (last) {
        const std::size_t pad = kBlock - piece.size() % kBlock;
        out.insert(out.end(), pad, static_cast<std::uint8_t>(pad));
    }
    const std::span<std::uint8_t> data = std::span<std::uint8_t>(out).subspan(from);
    if (data.empty()) return true;
    if (!aes_cbc_encrypt(Bytes(key_.data(), key_.size()), chain_, data)) return false;
    std::copy(data.end() - kBlock, data.end(), chain_.begin());
    return true;
}

}  // namespace vellix
