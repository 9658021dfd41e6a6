/*
 * Reads a password with one binary read and cuts it at the first CR or LF, so Unix and Windows
 * line ends both work. An empty file gives an empty string, not nothing.
 */
#include "password_file.h"

#include <cstdio>
#include <memory>

namespace vellix::cli {

std::optional<std::string> read_password_file(const std::string& path) {
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    const std::unique_ptr<std::FILE, Close> f(std::fopen(path.c_str(), "rb"));
    if (!f) return std::nullopt;
    std::string s(4096, '\0');
    const std::size_t n = std::fread(s.data(), 1, s.size(), f.get());
    if (std::ferror(f.get())) return std::nullopt;
    s.resize(n);
    const auto eol = s.find_first_of("\r\n");
    if (eol != std::string::npos) s.resize(eol);
    return s;
}

}  // namespace vellix::cli
