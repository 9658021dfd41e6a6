// What the command may ask of the writer beyond the seven calls. Every field's
// default is the calls' own behaviour, so a default ScaleOptions writes what
// they write, byte for byte. Each feature adds its fields in a block of its own.
#pragma once

namespace vellix {

struct ScaleOptions {
    // Fields are added by the features that need them (page policy, kept
    // document parts, compact output, encryption).

    // Encryption. An input decrypted on loading (the calls never load one) is
    // written encrypted as it was, unless decrypt_output asks for plain output.
    bool decrypt_output = false;
};

}  // namespace vellix
