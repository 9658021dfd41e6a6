// What the command may ask of the loader beyond the seven calls. The default
// is the calls' behaviour: encrypted files are refused.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vellix {

struct LoadOptions {
    // Open files encrypted with the standard security handler: with password
    // as the user or the owner password, or without one with the empty user
    // password. A password given is the only one tried.
    bool decrypt = false;
    std::optional<std::string> password;
};

}  // namespace vellix
