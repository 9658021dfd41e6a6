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
// outdir: DIR/<input's file name> (stdin.pdf for standard input), or, for an
// input found in a folder given as an input (folders, one per input, empty
// for none), DIR/<its path below that folder>, so the folder's tree is
// mirrored. With suffix: NAME-SUFFIX.pdf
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
