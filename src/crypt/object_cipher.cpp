// Algorithm 1 (and 1.A for AES-256): keys per object, and the ciphers.
#include "crypt/object_cipher.h"

#include <algorithm>
#include <array>

#include "crypt/crypto.h"

namespace vellix {
namespace {

// Turns the strings and streams of an object into cipher text and back. Identity data is copied as
// it is; otherwise object_key supplies the key, and RC4 or AES-CBC runs in place over the caller's
// output buffer. For AES, encrypt writes the IV and adds padding, and decrypt takes both off
// again, so the two must change together. The parameters and the file key are set once and only
// read afterwards.
constexpr std::size_t kBlock = 16;

}  // namespace

ObjectCipher::ObjectCipher(EncryptionParams params, std::vector<std::uint8_t> file_key)
    : params_(std::move(params)), key_(std::move(file_key)) {}

std::vector<std::uint8_t> ObjectCipher::object_key(CryptMethod m, std::int64_t num,
                                                   std::int64_t gen) const {
    // AESV3 uses the file key directly, so the object's number and generation play no part.
    if (m == CryptMethod::AESV3) return key_;
    std::vector<std::uint8_t> in = key_;
    // Low byte first: number 0x012345 adds 45 23 01, and the generation adds two bytes in the same
    // order.
    for (int i = 0; i < 3; ++i) in.push_back(static_cast<std::uint8_t>(num >> (8 * i)));
    for (int i = 0; i < 2; ++i) in.push_back(static_cast<std::uint8_t>(gen >> (8 * i)));
    if (m == CryptMethod::AESV2) in.insert(in.end(), {0x73, 0x41, 0x6C, 0x54});  // "sAlT"
    const Md5Digest h = md5(Bytes(in.data(), in.size()));
    // A 5-byte file key gives a 10-byte object key; from 11 bytes on the length stays at 16, all
    // that an MD5 digest holds.
    const std::size_t n = std::min<std::size_t>(key_.size() + 5, 16);
    return std::vector<std::uint8_t>(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
}

std::array<std::uint8_t, 16> ObjectCipher::iv_for(std::int64_t num, std::int64_t gen,
                                                  std::uint64_t seq) const {
    std::vector<std::uint8_t> seed = key_;
    for (int i = 0; i < 8; ++i) seed.push_back(static_cast<std::uint8_t>(num >> (8 * i)));
    for (int i = 0; i < 8; ++i) seed.push_back(static_cast<std::uint8_t>(gen >> (8 * i)));
    for (int i = 0; i < 8; ++i) seed.push_back(static_cast<std::uint8_t>(seq >> (8 * i)));
    const std::array<Bytes, 1> piece = {Bytes(seed.data(), seed.size())};
    const auto digest = sha2(256, piece);
    std::array<std::uint8_t, kBlock> iv{};
    std::copy_n(digest.begin(), kBlock, iv.begin());
    return iv;
}

AesDamage ObjectCipher::decrypt(CryptMethod m, std::int64_t num, std::int64_t gen, Bytes in,
                                std::vector<std::uint8_t>& out) const {
    out.assign(in.begin(), in.end());
    if (m == CryptMethod::Identity) return AesDamage::None;
    const auto key = object_key(m, num, gen);
    const Bytes k(key.data(), key.size());
    if (m == CryptMethod::RC4) {
        rc4(k, out);
        return AesDamage::None;
    }
    if (in.size() < kBlock) {
        out.clear();
        return in.empty() ? AesDamage::None : AesDamage::NoIv;
    }
    std::array<std::uint8_t, kBlock> iv{};
    std::copy_n(in.begin(), kBlock, iv.begin());
    out.assign(in.begin() + kBlock, in.end());
    // A last partial block is filled with zeros, as other readers do: what
    // it held decrypts to something rather than nothing.
    AesDamage damage = AesDamage::None;
    if (out.size() % kBlock != 0) {
        out.resize((out.size() / kBlock + 1) * kBlock, 0);
        damage = AesDamage::PartialBlock;
    }
    aes_cbc_decrypt(k, iv, out);
    // PKCS#5 padding: 1 to 16 bytes, each holding the count.
    const std::uint8_t pad = out.empty() ? 0 : out.back();
    if (pad >= 1 && pad <= kBlock &&
        std::all_of(out.end() - pad, out.end(), [pad](std::uint8_t c) { return c == pad; })) {
        out.resize(out.size() - pad);
    } else if (damage == AesDamage::None) {
        damage = AesDamage::BadPadding;
    }
    return damage;
}

bool ObjectCipher::encrypt(CryptMethod m, std::int64_t num, std::int64_t gen, std::uint64_t seq,
                           Bytes in, std::vector<std::uint8_t>& out) const {
    if (m == CryptMethod::Identity) {
        out.assign(in.begin(), in.end());
        return true;
    }
    const auto key = object_key(m, num, gen);
    const Bytes k(key.data(), key.size());
    if (m == CryptMethod::RC4) {
        out.assign(in.begin(), in.end());
        if (rc4(k, out)) return true;
        out.clear();
        return false;
    }
    const std::array<std::uint8_t, kBlock> iv = iv_for(num, gen, seq);
    const std::size_t pad = kBlock - in.size() % kBlock;
    out.assign(iv.begin(), iv.end());
    out.insert(out.end(), in.begin(), in.end());
    out.insert(out.end(), pad, static_cast<std::uint8_t>(pad));
    if (aes_cbc_encrypt(k, iv, std::span<std::uint8_t>(out).subspan(kBlock))) return true;
    out.clear();
    return false;
}

}  // namespace vellix
