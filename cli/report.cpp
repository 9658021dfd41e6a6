// Texts of failures, summaries and usage errors.
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "progress.h"

namespace vellix::cli {

std::string shown_name(std::string_view file) {
    return file == "-" ? std::string("(standard input)") : std::string(file);
}

std::string failure_line(std::string_view file, std::string_view reason) {
    std::string out = "vellix: " + shown_name(file) + ": ";
    out.append(reason.empty() ? std::string_view("failed") : reason);
    return out;
}

std::string with_system_reason(std::string_view reason, int err) {
    std::string out(reason);
    if (err != 0) out.append(": ").append(std::strerror(err));
    return out;
}

std::string summary_line(std::size_t done, std::size_t failed,
                         std::chrono::steady_clock::duration took, std::size_t repaired) {
    const auto cs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 10;
    const auto frac = cs % 100;
    return "vellix: " + std::to_string(done) + (done == 1 ? " file" : " files") + " done, " +
           std::to_string(failed) + " failed, " +
           (repaired > 0 ? std::to_string(repaired) + " repaired, " : std::string()) +
           std::to_string(cs / 100) + "." + (frac < 10 ? "0" : "") + std::to_string(frac) + " s";
}

int finish_batch(Progress& bar, bool quiet, std::size_t files, std::size_t failed,
                 std::chrono::steady_clock::time_point start, std::size_t repaired) {
    bar.finish();
    if (files > 1 && !quiet)
        std::fprintf(
            stderr, "%s\n",
            summary_line(files - failed, failed, std::chrono::steady_clock::now() - start, repaired)
                .c_str());
    return failed == 0 ? kExitOk : kExitFailed;
}

void print_usage_error(const std::string& message) {
    std::fprintf(stderr, "vellix: %s\nTry 'vellix --help' for more information.\n",
                 message.c_str());
}

}  // namespace vellix::cli
