// What a decrypted document keeps of its input's protection, so that the
// output can be encrypted the same way.
#pragma once

#include <string>
#include <vector>

#include "crypt/object_cipher.h"
#include "crypt/standard_keys.h"

namespace vellix {

struct DocSecurity {
    ObjectCipher cipher;
    PasswordRole opened_as = PasswordRole::User;
    bool perms_match = true;
    std::vector<std::uint8_t> id1;  // the second /ID string, as read
    // What the decryption repaired (damaged AES data, a /Perms made anew),
    // as short texts for the command's report.
    std::vector<std::string> repairs;
};

}  // namespace vellix
