// Where each input's result goes, refusing any plan that would lose data: two
// inputs writing one output, or an output that is one of the inputs.
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vellix::cli {

struct OutputPlan {
    std::vector<std::string> outputs;  // one per input, in input order
    std::string error;                 // set when the plan is refused
};

// With out: the single input goes there ("-" is standard output). With
// outdir: the input's path below the deepest folder holding all inputs,
// under DIR (so inputs of one folder go to DIR/<file name>, and a tree is
// mirrored; stdin.pdf for standard input). The folders given as inputs
// count among those that must be held, so a folder's tree is mirrored from
// the folder itself. With suffix: NAME-SUFFIX.pdf
// beside the input NAME.pdf (see with_suffix). Touches nothing on disk.
OutputPlan plan_outputs(const std::vector<std::string>& inputs,
                        const std::optional<std::string>& out,
                        const std::optional<std::string>& outdir,
                        const std::optional<std::string>& suffix = std::nullopt,
                        const std::vector<std::string>& folders = {});

// Creates outdir and the folders below it that the outputs need.
bool create_output_folders(const std::string& outdir, const std::vector<std::string>& outputs,
                           std::error_code& ec);

}  // namespace vellix::cli
