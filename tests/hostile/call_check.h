// Running the exported calls on hostile input and checking what every call
// must do whatever the file: a result or a known message, the input file
// unchanged, and an existing output left byte for byte as it was on failure.
#pragma once

#include <string>

namespace vhostile {

struct Outcome {
    bool ok = false;
    std::string text;  // the report (page size), or the message
};

// True for the texts the calls fail with (their fixed part).
bool is_known_message(const std::string& msg);

// vellix_page_size(in, page), with the checks above (gtest failures).
Outcome page_size(const std::string& in, int page);

// vellix_to_size(in, out, A4) over an existing file at out, with the checks
// above; a written output must also be a sound PDF image, and so must the
// command's kept document of the same input.
Outcome scale_a4(const std::string& in, const std::string& out);

}  // namespace vhostile
