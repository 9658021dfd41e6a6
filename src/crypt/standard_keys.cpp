// Key derivation and password checks as ISO 32000-2 7.6.4.3 and 7.6.4.4
// describe them (algorithms 2 to 7, 2.A, 2.B, 11 to 13).
#include "crypt/standard_keys.h"

#include <algorithm>
#include <array>

#include "crypt/crypto.h"

namespace vellix {
namespace {

using ByteVec = std::vector<std::uint8_t>;

// Fills short passwords up in padded, and is the known text that user_key_ok_r234 encrypts to test
// a key.
constexpr std::array<std::uint8_t, 32> kPad = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

Bytes bytes_of(const ByteVec& v) {
    return Bytes(v.data(), v.size());
}

// A 10-byte password is followed by the first 22 bytes of kPad; from 32 bytes on only the first 32
// count.
std::array<std::uint8_t, 32> padded(Bytes pw) {
    std::array<std::uint8_t, 32> out{};
    const std::size_t n = std::min<std::size_t>(pw.size(), 32);
    std::copy_n(pw.begin(), n, out.begin());
    std::copy_n(kPad.begin(), 32 - n, out.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

// R2 has 40-bit keys whatever key_bytes says. Callers cut this many bytes from an MD5 digest, so
// it must not exceed 16.
std::size_t key_len(const EncryptionParams& p) {
    return p.r == 2 ? 5 : static_cast<std::size_t>(p.key_bytes);
}

// Algorithm 2: the file key of R2-R4 from a (user) password.
ByteVec key_r234(const EncryptionParams& p, Bytes pw) {
    const auto pad = padded(pw);
    // Unsigned, so that the shifts give the two's complement bytes, low byte first: -4 becomes FC
    // FF FF FF.
    const auto pu = static_cast<std::uint32_t>(p.p);
    const std::array<std::uint8_t, 4> pbytes = {
        static_cast<std::uint8_t>(pu), static_cast<std::uint8_t>(pu >> 8),
        static_cast<std::uint8_t>(pu >> 16), static_cast<std::uint8_t>(pu >> 24)};
    static constexpr std::array<std::uint8_t, 4> kNoMetadata = {0xFF, 0xFF, 0xFF, 0xFF};
    // MD5 runs over the pieces as one text, so their order is part of the algorithm. /O must hold
    // at least 32 bytes.
    std::vector<Bytes> pieces = {Bytes(pad), Bytes(p.o.data(), 32), Bytes(pbytes), bytes_of(p.id0)};
    if (p.r >= 4 && !p.encrypt_metadata) pieces.emplace_back(kNoMetadata);
    Md5Digest h = md5(pieces);
    const std::size_t n = key_len(p);
    if (p.r >= 3)
        for (int i = 0; i < 50; ++i) h = md5(Bytes(h.data(), n));
    return ByteVec(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
}

// RC4 with key XORed by i, for i in turn, over data.
void rc4_rounds(const ByteVec& key, std::span<std::uint8_t> data, int from, int to) {
    // Each round starts from the original key, not from the last round's. Both ends are included:
    // 0 to 19 makes 20 rounds, and round 0 uses the key unchanged.
    ByteVec k(key.size());
    const int step = from <= to ? 1 : -1;
    for (int i = from;; i += step) {
        for (std::size_t j = 0; j < key.size(); ++j)
            k[j] = static_cast<std::uint8_t>(key[j] ^ static_cast<std::uint8_t>(i));
        rc4(bytes_of(k), data);
        if (i == to) break;
    }
}

// Algorithms 4 and 5: whether key opens the user entry.
bool user_key_ok_r234(const EncryptionParams& p, const ByteVec& key) {
    if (p.r == 2) {
        auto x = kPad;
        rc4(bytes_of(key), x);
        return std::equal(x.begin(), x.end(), p.u.begin());
    }
    const std::array<Bytes, 2> pieces = {Bytes(kPad), bytes_of(p.id0)};
    Md5Digest x = md5(pieces);
    rc4_rounds(key, x, 0, 19);
    // From R3 on only the 16 bytes of the digest are compared; the rest of /U is not looked at.
    return std::equal(x.begin(), x.end(), p.u.begin());
}

// Algorithm 7's first steps: the padded user password recovered from /O
// with an owner password.
std::array<std::uint8_t, 32> user_from_owner(const EncryptionParams& p, Bytes owner) {
    const auto pad = padded(owner);
    Md5Digest h = md5(Bytes(pad));
    if (p.r >= 3)
        for (int i = 0; i < 50; ++i) h = md5(Bytes(h));
    const ByteVec key(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(key_len(p)));
    std::array<std::uint8_t, 32> x{};
    std::copy_n(p.o.begin(), 32, x.begin());
    if (p.r == 2)
        rc4(bytes_of(key), x);
    else
        rc4_rounds(key, x, 19, 0);
    return x;
}

// Decrypts a 32-byte /UE or /OE with an intermediate key (CBC, zero IV).
ByteVec unwrap_key(const ByteVec& kek, const ByteVec& wrapped) {
    ByteVec key = wrapped;
    aes_cbc_decrypt(bytes_of(kek), {}, key);
    return key;
}

// The decrypted block must repeat /P in its first four bytes, low byte first, and hold "adb" at 9
// to 11. A mismatch does not stop open_r56, which only reports it in perms_match.
bool perms_ok(const EncryptionParams& p, const ByteVec& key) {
    if (p.perms.size() < 16) return false;
    ByteVec block(p.perms.begin(), p.perms.begin() + 16);
    aes_cbc_decrypt(bytes_of(key), {}, block);
    const auto pu = static_cast<std::uint32_t>(p.p);
    for (int i = 0; i < 4; ++i)
        if (block[static_cast<std::size_t>(i)] != static_cast<std::uint8_t>(pu >> (8 * i)))
            return false;
    return block[9] == 'a' && block[10] == 'd' && block[11] == 'b';
}

std::optional<FileKey> open_r56(const EncryptionParams& p, Bytes pw) {
    // Both entries are a 32-byte hash, an 8-byte salt for the check and an 8-byte salt for the
    // key, so each must hold at least 48 bytes.
    const Bytes u = bytes_of(p.u), o = bytes_of(p.o);
    FileKey fk;
    if (hash_r56(p.r, pw, u.subspan(32, 8), {}) == ByteVec(u.begin(), u.begin() + 32)) {
        fk.key = unwrap_key(hash_r56(p.r, pw, u.subspan(40, 8), {}), p.ue);
        // The check and the key use different salts, so the hash stored in the file is not the one
        // that unwraps /UE.
        fk.role = PasswordRole::User;
    } else if (hash_r56(p.r, pw, o.subspan(32, 8), u.first(48)) ==
               ByteVec(o.begin(), o.begin() + 32)) {
        fk.key = unwrap_key(hash_r56(p.r, pw, o.subspan(40, 8), u.first(48)), p.oe);
        fk.role = PasswordRole::Owner;
    } else {
        return std::nullopt;
    }
    fk.perms_match = perms_ok(p, fk.key);
    return fk;
}

std::optional<FileKey> open_r234(const EncryptionParams& p, Bytes pw) {
    ByteVec key = key_r234(p, pw);
    if (user_key_ok_r234(p, key)) return FileKey{std::move(key), PasswordRole::User, true};
    // A wrong owner password gives meaningless bytes here, which the second user check then turns
    // down. The right one gives 32 bytes already padded, which padded passes through unchanged.
    const auto user = user_from_owner(p, pw);
    key = key_r234(p, Bytes(user));
    if (user_key_ok_r234(p, key)) return FileKey{std::move(key), PasswordRole::Owner, true};
    return std::nullopt;
}

// One code point from UTF-8 at i, or -1 for a malformed sequence.
std::int32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto c = static_cast<std::uint8_t>(s[i++]);
    if (c < 0x80) return c;
    // The lead byte tells how many bytes follow; a lone continuation byte gives -1.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (more < 0 || c >= 0xF8) return -1;
    // The mask keeps the lead byte's payload: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    std::int32_t cp = c & (0x3F >> more);
    for (; more > 0; --more) {
        if (i >= s.size()) return -1;
        const auto d = static_cast<std::uint8_t>(s[i++]);
        if ((d & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (d & 0x3F);
    }
    return cp;
}

// These characters are dropped from R5 and R6 passwords. U+200B belongs here, which is why the
// range in is_non_ascii_space stops at U+200A.
bool maps_to_nothing(std::int32_t cp) {
    return cp == 0x00AD || cp == 0x034F || cp == 0x1806 || (cp >= 0x180B && cp <= 0x180D) ||
           (cp >= 0x200B && cp <= 0x200D) || cp == 0x2060 || (cp >= 0xFE00 && cp <= 0xFE0F) ||
           cp == 0xFEFF;
}

bool is_non_ascii_space(std::int32_t cp) {
    return cp == 0x00A0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::vector<std::uint8_t> password_bytes(int revision, std::string_view password) {
    ByteVec out;
    const ByteVec raw(password.begin(), password.end());
    std::size_t i = 0;
    while (i < password.size()) {
        const std::size_t start = i;
        const std::int32_t cp = next_code_point(password, i);
        // Returning raw discards what out has gathered, so the result never mixes converted and
        // unconverted text.
        if (cp < 0) return raw;  // not UTF-8: the bytes as given
        if (revision >= 5) {
            if (maps_to_nothing(cp)) continue;
            if (is_non_ascii_space(cp)) {
                out.push_back(' ');
                continue;
            }
            out.insert(out.end(), password.begin() + static_cast<std::ptrdiff_t>(start),
                       password.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // Beyond Latin-1 the single-byte encoding has no fixed place.
            if (cp > 0xFF) return raw;
            // The UTF-8 pair C3 A9 becomes the single byte E9 here, while R5 and R6 keep both
            // bytes.
            out.push_back(static_cast<std::uint8_t>(cp));
        }
    }
    // The limit counts bytes after the mappings and may split a character.
    if (revision >= 5 && out.size() > 127) out.resize(127);
    return out;
}

std::vector<std::uint8_t> hash_r56(int revision, Bytes password, Bytes salt, Bytes udata) {
    const std::array<Bytes, 3> first = {password, salt, udata};
    ByteVec k = sha2(256, first);
    if (revision < 6) return k;
    ByteVec k1, e;
    for (int round = 1;; ++round) {
        k1.clear();
        // The 64 repeats make the length a multiple of 16 for any password, so CBC needs no
        // padding.
        for (int i = 0; i < 64; ++i) {
            k1.insert(k1.end(), password.begin(), password.end());
            k1.insert(k1.end(), k.begin(), k.end());
            k1.insert(k1.end(), udata.begin(), udata.end());
        }
        std::array<std::uint8_t, 16> iv{};
        // k supplies both the AES key, its first 16 bytes, and the IV, the next 16. Every digest
        // size chosen below leaves at least 32.
        std::copy_n(k.begin() + 16, 16, iv.begin());
        e = k1;
        aes_cbc_encrypt(Bytes(k.data(), 16), iv, e);
        // The first 16 bytes as a big-endian number, modulo 3: 256 = 1 (mod 3).
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += e[static_cast<std::size_t>(i)];
        // The sum picks the next hash: 256 leaves 1, so SHA-384 follows and k has 48 bytes in the
        // next round.
        const int bits = sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512;
        const std::array<Bytes, 1> piece = {bytes_of(e)};
        k = sha2(bits, piece);
        // At least 64 rounds run. Round 64 ends the loop if the last byte is at most 32, and the
        // limit grows by one each round, so round 287 is the latest possible end.
        if (round >= 64 && e.back() <= round - 32) break;
    }
    // The last digest may have 48 or 64 bytes; open_r56 compares 32 and uses the same length as an
    // AES-256 key.
    k.resize(32);
    return k;
}

std::vector<std::uint8_t> perms_entry(const EncryptionParams& p, Bytes file_key) {
    if (file_key.size() != 32) return {};
    ByteVec block(16);
    const auto pu = static_cast<std::uint32_t>(p.p);
    for (std::size_t i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(pu >> (8 * i));
    for (std::size_t i = 4; i < 8; ++i) block[i] = 0xFF;
    block[8] = p.encrypt_metadata ? 'T' : 'F';
    block[9] = 'a';
    block[10] = 'd';
    block[11] = 'b';
    // The four filler bytes come from the key through a one-way hash: the
    // same input gives the same output, and nothing of the key shows.
    static constexpr std::uint8_t kLabel[] = {'P', 'e', 'r', 'm', 's'};
    const std::array<Bytes, 2> pieces = {file_key, Bytes(kLabel)};
    const ByteVec filler = sha2(256, pieces);
    std::copy_n(filler.begin(), 4, block.begin() + 12);
    if (!aes_cbc_encrypt(file_key, {}, block)) return {};
    return block;
}

// The password is converted once for the revision, and both the user and the owner attempt use
// those bytes.
std::optional<FileKey> open_with_password(const EncryptionParams& p, std::string_view password) {
    const ByteVec pw = password_bytes(p.r, password);
    if (p.r >= 5) return open_r56(p, bytes_of(pw));
    return open_r234(p, bytes_of(pw));
}

}  // namespace vellix
