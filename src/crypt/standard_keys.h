// The standard security handler's key algorithms: the file key from a
// password, and the user and owner password checks of every revision.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "crypt/encryption_params.h"

namespace vellix {

enum class PasswordRole { User, Owner };

struct FileKey {
    std::vector<std::uint8_t> key;
    PasswordRole role = PasswordRole::User;
    bool perms_match = true;  // R5/R6: /Perms decrypts to /P and the marker
};

// The file key when password (UTF-8) is the user or the owner password;
// the user password is tried first. Nothing when it is neither.
std::optional<FileKey> open_with_password(const EncryptionParams& p, std::string_view password);

// R5/R6: the /Perms string for p's /P and /EncryptMetadata under the
// 32-byte file key (one block encrypted with AES-256 alone); empty for
// another key length.
std::vector<std::uint8_t> perms_entry(const EncryptionParams& p, Bytes file_key);

// The password bytes the revision hashes: for R2-R4 the text in the
// single-byte document encoding (Latin-1 for what it shares with it), for R5
// and R6 the UTF-8 text after the common SASLprep mappings, cut to 127 bytes.
std::vector<std::uint8_t> password_bytes(int revision, std::string_view password);

// The R6 hash (or R5's plain SHA-256) of password, salt and user data.
std::vector<std::uint8_t> hash_r56(int revision, Bytes password, Bytes salt, Bytes udata);

}  // namespace vellix
