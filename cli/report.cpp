// Texts of failures, summaries and usage errors.
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vellix::cli {

std::string shown_name(std::string_view file) {
    return file == "-" ? std::string("(standard input)") : std::string(file);
}

std::string failure_line(std::string_view file, std::string_view reason) {
    std::string out = "vellix: " + shown_name(file) + ": ";
    out.append(reason.empty() ? std::string_view("failed") : reason);
    return out;
}

// An err of 0 means no system reason is known, and the text is returned as it is.
std::string with_system_reason(std::string_view reason, int err) {
    std::string out(reason);
    if (err != 0) out.append(": ").append(std::strerror(err));
    return out;
}

std::string summary_line(const BatchTotals& t, double seconds) {
    const auto cs = static_cast<long long>(seconds * 100);
    const auto frac = cs % 100;
    const auto count = [](std::size_t n, const char* what) {
        return ", " + std::to_string(n) + " " + what;
    };
    return "vellix: " + std::to_string(t.done) + (t.done == 1 ? " file" : " files") + " done" +
           count(t.failed, "failed") + (t.skipped > 0 ? count(t.skipped, "skipped") : "") +
           (t.repaired > 0 ? count(t.repaired, "repaired") : "") + ", " + std::to_string(cs / 100) +
           "." + (frac < 10 ? "0" : "") + std::to_string(frac) + " s";
}

void print_usage_error(const std::string& message) {
    std::fprintf(stderr, "vellix: %s\nTry 'vellix --help' for more information.\n",
                 message.c_str());
}

}  // namespace vellix::cli
