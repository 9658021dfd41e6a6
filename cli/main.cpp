// The vellix command: parses the arguments and runs one command.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "help.h"
#include "report.h"
#include "vellix.h"

namespace {

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = vellix::cli::parse_args(args);
    using Kind = vellix::cli::ParsedArgs::Kind;
    switch (parsed.kind) {
        case Kind::help:
            std::fputs(vellix::cli::kHelpText, stdout);
            break;
        case Kind::version:
            std::puts("vellix " VELLIX_VERSION_STRING);
            break;
        case Kind::usage_error:
            vellix::cli::print_usage_error(parsed.error);
            return vellix::cli::kExitUsage;
        case Kind::run: {
            const auto& o = parsed.options;
            const int rc = o.command == vellix::cli::Command::size ? vellix::cli::run_size(o)
                                                                   : vellix::cli::run_scaling(o);
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                std::fputs("vellix: cannot write to standard output\n", stderr);
                return vellix::cli::kExitFailed;
            }
            return rc;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return vellix::cli::kExitFailed;
    return vellix::cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("vellix: out of memory\n", stderr);
        return vellix::cli::kExitFailed;
    }
}
