// Texts of failures, summaries and usage errors.
#include "report.h"

#include <cstdio>

namespace vellix::cli {

std::string failure_line(const std::string& file, const std::string& message) {
    return "vellix: " + file + ": " + (message.empty() ? std::string("failed") : message);
}

std::string summary_line(std::size_t done, std::size_t failed,
                         std::chrono::steady_clock::duration took) {
    const auto cs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 10;
    const auto frac = cs % 100;
    return "vellix: " + std::to_string(done) + (done == 1 ? " file" : " files") + " done, " +
           std::to_string(failed) + " failed, " + std::to_string(cs / 100) + "." +
           (frac < 10 ? "0" : "") + std::to_string(frac) + " s";
}

void print_usage_error(const std::string& message) {
    std::fprintf(stderr, "vellix: %s\nTry 'vellix --help' for more information.\n",
                 message.c_str());
}

}  // namespace vellix::cli
