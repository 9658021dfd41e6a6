// What the command may ask of the loader beyond the seven calls. The default
// is the calls' behaviour: encrypted files are refused.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vellix {

struct LoadOptions {
    // Open files encrypted with the standard security handler: the empty
    // user password first, then password as the user or the owner password.
    bool decrypt = false;
    std::optional<std::string> password;
};

}  // namespace vellix
