// Where a job's input comes from: a file by its path, an open file descriptor
// (standard input, a pipe), or bytes already in memory; and its loading.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "load/doc.h"

namespace vellix {

struct InputSource {
    struct Path {
        std::string path;
    };
    struct Descriptor {
        int fd = -1;  // read to its end; not closed
    };
    struct Memory {
        std::vector<std::uint8_t> bytes;
    };
    std::variant<Path, Descriptor, Memory> from;
    std::string name;  // how messages and the report name it

    static InputSource path(std::string p) {
        std::string shown = p;
        return {Path{std::move(p)}, std::move(shown)};
    }
    static InputSource descriptor(int fd, std::string name) {
        return {Descriptor{fd}, std::move(name)};
    }
    static InputSource memory(std::vector<std::uint8_t> bytes, std::string name) {
        return {Memory{std::move(bytes)}, std::move(name)};
    }
};

// Loads the input into doc: a regular file mapped or read in one read of its
// size, anything else read to its end. No failure on success, else its kind
// and the words a user reads ("cannot open: No such file or directory").
Failure load_input(InputSource source, PdfDoc& doc, const LoadOptions& load);

}  // namespace vellix
