// The encryption dictionary of the standard security handler, read into
// plain values with every size checked, and what the document's first /ID
// string is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lex/value.h"

namespace vellix {

// How one kind of data (strings, streams, embedded files) is encrypted.
enum class CryptMethod { Identity, RC4, AESV2, AESV3 };

struct EncryptionParams {
    int v = 0;
    int r = 0;
    int key_bytes = 5;  // length of the file key
    std::int32_t p = 0;
    std::vector<std::uint8_t> o, u, oe, ue, perms;
    std::vector<std::uint8_t> id0;  // the first string of the trailer's /ID
    bool encrypt_metadata = true;
    CryptMethod strings = CryptMethod::RC4;
    CryptMethod streams = CryptMethod::RC4;
    CryptMethod embedded_files = CryptMethod::RC4;
    // The crypt filters a stream may name for itself (/Crypt in its /Filter).
    std::vector<std::pair<std::string, CryptMethod>> filters;
    // The names /StmF, /StrF and /EFF gave, empty when absent.
    std::string stmf, strf, eff;
};

// Encryption dictionaries whose values are longer than this are refused.
inline constexpr std::size_t kMaxEncryptionString = 1024;

// Reads the encryption dictionary dict. False with a
// message (without the file name) for a dictionary this handler cannot use:
// another security handler, an unknown /V or /R, a missing or short /O or /U,
// an unusable /Length or crypt filter.
[[nodiscard]] bool read_encryption_params(const ValueView& dict, EncryptionParams& out,
                                          std::string& message);

// The crypt filter a stream names for itself, or nothing when absent.
const CryptMethod* find_crypt_filter(const EncryptionParams& p, std::string_view name);

// The encryption dictionary of p written again: the same handler, revision,
// permissions, key length, /O /U (/OE /UE /Perms) and crypt filters.
std::string encryption_dict_text(const EncryptionParams& p);

// Bytes as a PDF hex string, "<0A1B..>".
std::string hex_string(const std::vector<std::uint8_t>& s);

// "RC4 40-bit", "RC4 128-bit", "AES-128", "AES-256", with the revision: "AES-256 (R6)".
std::string describe_encryption(const EncryptionParams& p);

// The operations /P allows, as words ("print, copy, ..."), or "none".
std::string describe_permissions(const EncryptionParams& p);

}  // namespace vellix
