// The core's load and write options for one run of the command.
#pragma once

#include "api/calls.h"
#include "options.h"

namespace vellix::cli {

// Encrypted inputs are opened (the calls refuse them); outputs keep their
// protection unless --decrypt.
inline CommandChoices choices_of(const Options& o) {
    CommandChoices c;
    c.load.decrypt = true;
    c.load.password = o.password;
    c.scale.decrypt_output = o.decrypt;
    return c;
}

}  // namespace vellix::cli
