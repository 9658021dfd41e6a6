// The vellix command: parses the arguments and runs one command.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "help.h"
#include "paper_names.h"
#include "report.h"
#include "vellix.h"

namespace {

using namespace vellix::cli;

int run_command(const Options& o) {
    switch (o.command) {
        case Command::fit:
        case Command::nup:
        case Command::booklet:
            return run_fit(o);  // the job's target says which layout
        case Command::scale:
            return run_scale(o);
        case Command::size:
            return run_size(o);
        case Command::info:
            return run_info(o);
    }
    return kExitUsage;
}

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = parse_args(args);
    using Kind = ParsedArgs::Kind;
    switch (parsed.kind) {
        case Kind::help:
            std::fputs(help_text(parsed.help_of).c_str(), stdout);
            break;
        case Kind::completion:
            std::fputs(parsed.text.c_str(), stdout);
            break;
        case Kind::paper_list:
            std::fputs(paper_list_text().c_str(), stdout);
            break;
        case Kind::version:
            std::puts("vellix " VELLIX_VERSION_STRING);
            break;
        case Kind::usage_error:
            print_usage_error(parsed.error);
            return kExitUsage;
        case Kind::run: {
            const int rc = run_command(parsed.options);
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                std::fputs("vellix: cannot write to standard output\n", stderr);
                return kExitFailed;
            }
            return rc;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kExitFailed;
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("vellix: out of memory\n", stderr);
        return kExitFailed;
    }
}
