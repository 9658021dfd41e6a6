// What one run of the command was asked to do, as parsed from its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellix::cli {

enum class Command { fit, scale, size };

// A page box in points, as handed to vellix_custom.
struct Box {
    float width_pt = 0;
    float height_pt = 0;
};

struct Options {
    Command command = Command::fit;
    std::optional<int> paper;           // fit --paper: the vellix_to_size code
    std::optional<Box> box;             // fit --size
    std::optional<float> percent;       // scale --percent
    std::optional<int> page;            // size --page (page 1 when neither this nor --all)
    bool all_pages = false;             // size --all
    std::optional<std::string> out;     // -o
    std::optional<std::string> outdir;  // --outdir
    int jobs = 0;                       // -j; 0 means one per processor
    bool quiet = false;
    // Encrypted inputs: the password to try after the empty one (from
    // --password or the first line of --password-file), and --decrypt.
    std::optional<std::string> password;
    bool decrypt = false;
    std::vector<std::string> inputs;
};

}  // namespace vellix::cli
