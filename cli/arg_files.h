// @FILE arguments: the lines of FILE in place of the argument, for command
// lines too long for the shell or kept for re-runs; and the name lists of
// --files-from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellix::cli {

struct ExpandedArgs {
    std::vector<std::string> args;
    std::string error;        // set when a file cannot be read or nests too deep
    bool read_stdin = false;  // an @- took standard input
};

// Each argument "@FILE" before a "--" becomes the lines of FILE, one argument
// per line as written (a name with spaces is one argument; a CR before the
// line end is dropped; blank lines are skipped). "@-" reads standard input.
// A line may be a further @FILE, to a small depth.
ExpandedArgs expand_arg_files(const std::vector<std::string>& args);

struct NameList {
    std::vector<std::string> names;
    std::string error;  // the reason the list was refused, naming it
};

// The input names of a --files-from list ("-" for standard input): one per
// line, or separated by NUL bytes with nul_separated. Empty names are
// skipped; a NUL byte inside a line-separated list is refused.
NameList read_name_list(const std::string& list, bool nul_separated);

// The PDF files (named *.pdf in any case) in folder and the folders below it,
// sorted, appended to names; symbolic links to folders are not followed. The
// reason, naming the folder, when it cannot be read.
std::optional<std::string> list_folder_pdfs(const std::string& folder,
                                            std::vector<std::string>& names);

// Whether name is a folder (after symbolic links).
bool is_folder(const std::string& name);

}  // namespace vellix::cli
