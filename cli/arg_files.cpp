// Reading argument files.
#include "arg_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vellix::cli {
namespace {

// Replaces @FILE arguments by recursion: expand copies plain arguments to the result and, for a
// file, splits its text into words and calls itself on them one level deeper. The result and the
// "--" flag are shared by all levels, so words land in command-line order and a "--" inside a file
// also ends expansion for everything after it. The first failure stops the whole walk.
constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxArgFileBytes = std::size_t{64} << 20;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Quotes may start and end inside a word, so a" b"c is the single word "a bc". An empty pair of
// quotes gives an empty word, an unclosed quote runs to the end of the text, and a backslash as
// the last byte stands for itself.
std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size()) break;
        std::string w;
        char quote = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                // Inside single quotes a backslash is an ordinary character; only double quotes
                // let it escape the next byte.
                if (c == quote)
                    quote = 0;
                else if (c == '\\' && quote == '"' && i + 1 < text.size())
                    w += text[++i];
                else
                    w += c;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '\\' && i + 1 < text.size()) {
                w += text[++i];
            } else if (is_space(c)) {
                break;
            } else {
                w += c;
            }
        }
        words.push_back(std::move(w));
    }
    return words;
}

bool expand(const std::vector<std::string>& in, int depth, bool& ended, ExpandedArgs& out) {
    for (const std::string& a : in) {
        // A lone "@" is an ordinary argument.
        if (ended || a.size() < 2 || a[0] != '@') {
            if (a == "--") ended = true;
            out.args.push_back(a);
            continue;
        }
        const std::string name = a.substr(1);
        // The command line is depth 0, so a chain of eight files is read and a ninth is refused.
        // This also ends a file that names itself.
        if (depth >= kMaxDepth) {
            out.error = "argument file '" + name + "' nests more than 8 deep";
            return false;
        }
        // Cleared so that the message below cannot report an error left over from an earlier call;
        // if the open sets none, ENOENT is used.
        errno = 0;
        std::ifstream f(name, std::ios::binary);
        std::string text;
        if (f) {
            text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            if (f.bad()) errno = EIO;
        }
        if (!f && !f.eof()) {
            out.error = "cannot read argument file '" + name +
                        "': " + std::strerror(errno != 0 ? errno : ENOENT);
            return false;
        }
        if (text.size() > kMaxArgFileBytes) {
            out.error = "argument file '" + name + "' is larger than 64 MiB";
            return false;
        }
        if (!expand(split_words(text), depth + 1, ended, out)) return false;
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

}  // namespace vellix::cli
