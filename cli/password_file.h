// The password of an encrypted input, read from a file so that it does not
// show in the process list.
#pragma once

#include <optional>
#include <string>

namespace vellix::cli {

// The first line of the file at path, without its line end; nothing when the
// file cannot be read. Only the first 4096 bytes are read.
std::optional<std::string> read_password_file(const std::string& path);

}  // namespace vellix::cli
