// Reading argument files and name lists.
#include "arg_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/fd.h"

namespace vellix::cli {
namespace {

constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxListBytes = std::size_t{64} << 20;
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

std::string q(const std::string& s) {
    return "'" + s + "'";
}

std::string shown(const std::string& name) {
    return name == "-" ? std::string("standard input") : q(name);
}

// The whole of name ("-": standard input), or the reason it cannot be had,
// worded with what (e.g. "argument file").
bool read_whole(const std::string& name, const char* what, std::string& text, std::string& error) {
    Fd owned;
    int fd = STDIN_FILENO;
    if (name != "-") {
        owned = Fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!owned) {
            error =
                std::string("cannot read ") + what + " " + q(name) + ": " + std::strerror(errno);
            return false;
        }
        fd = owned.get();
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        error =
            std::string("cannot read ") + what + " " + shown(name) + ": " + std::strerror(EISDIR);
        return false;
    }
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::string("cannot read ") + what + " " + shown(name) + ": " +
                    std::strerror(errno);
            return false;
        }
        if (n == 0) return true;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > kMaxListBytes) {
            error = std::string(what) + " " + shown(name) + " is larger than 64 MiB";
            return false;
        }
    }
}

// The lines of text, each without its LF and a CR before it; lines of only
// blanks are skipped. Line numbers (from 1) beside each.
std::vector<std::pair<std::size_t, std::string>> split_lines(const std::string& text) {
    std::vector<std::pair<std::size_t, std::string>> lines;
    std::size_t at = 0, number = 0;
    while (at < text.size()) {
        ++number;
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        lines.emplace_back(number, std::move(line));
    }
    return lines;
}

bool expand(const std::vector<std::string>& in, int depth, bool& ended, ExpandedArgs& out) {
    for (const std::string& a : in) {
        if (ended || a.size() < 2 || a[0] != '@') {
            if (a == "--") ended = true;
            out.args.push_back(a);
            continue;
        }
        const std::string name = a.substr(1);
        if (depth >= kMaxDepth) {
            out.error = "argument file " + shown(name) + " nests more than 8 deep";
            return false;
        }
        if (name == "-") {
            if (out.read_stdin) {
                out.error = "argument file @- can be read only once";
                return false;
            }
            out.read_stdin = true;
        }
        std::string text;
        if (!read_whole(name, "argument file", text, out.error)) return false;
        std::vector<std::string> words;
        for (auto& [number, line] : split_lines(text)) {
            if (line.find('\0') != std::string::npos) {
                out.error = "argument file " + shown(name) + " line " + std::to_string(number) +
                            " holds a NUL byte";
                return false;
            }
            words.push_back(std::move(line));
        }
        if (!expand(words, depth + 1, ended, out)) return false;
    }
    return true;
}

}  // namespace

ExpandedArgs expand_arg_files(const std::vector<std::string>& args) {
    ExpandedArgs out;
    bool ended = false;
    // The return value can be dropped because each failure also sets out.error.
    expand(args, 0, ended, out);
    return out;
}

bool is_folder(const std::string& name) {
    struct stat st {};
    return name != "-" && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> list_folder_pdfs(const std::string& folder,
                                            std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        std::error_code kind;
        if (ext == ".pdf" && it->is_regular_file(kind)) found.push_back(it->path().string());
    }
    if (ec) return "cannot read the folder " + q(folder) + ": " + ec.message();
    std::sort(found.begin(), found.end());
    names.insert(names.end(), found.begin(), found.end());
    return std::nullopt;
}

NameList read_name_list(const std::string& list, bool nul_separated) {
    NameList out;
    std::string text;
    if (!read_whole(list, "the list", text, out.error)) return out;
    if (!nul_separated) {
        for (auto& [number, line] : split_lines(text)) {
            if (line.find('\0') != std::string::npos) {
                out.error = "the list " + shown(list) + " line " + std::to_string(number) +
                            " holds a NUL byte; give --null for a NUL-separated list";
                return out;
            }
            out.names.push_back(std::move(line));
        }
        return out;
    }
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\0', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) out.names.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}  // namespace vellix::cli
