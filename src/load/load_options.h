// What the command may ask of the loader beyond the seven calls. The default
// is the calls' behaviour: encrypted files and damaged page trees are refused.
#pragma once

#include <cstddef>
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
    // Read a damaged page tree as other readers do, each repair listed in
    // PdfDoc::repairs: a loop is broken at the repeat, a missing kid left
    // out, a kid dictionary without /Type read by whether it has /Kids, a
    // page written inside /Kids made an object of its own. The calls refuse
    // such trees.
    bool repair_page_tree = false;
    // Only this page (0-based) is wanted: a file whose cross-reference chain
    // checks out on what is read has only the objects down the page tree's
    // path to it read (PdfDoc::pages_in_tree says so). Any doubt on the way
    // and the whole file is read as without it. Used with the repairing walk
    // only: the calls' walk refuses damage anywhere in the tree.
    std::optional<std::size_t> one_page = std::nullopt;
};

}  // namespace vellix
