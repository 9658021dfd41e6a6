// Texts of failures, summaries and usage errors.
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "progress.h"

namespace vellix::cli {
namespace {

bool starts_with(std::string_view s, std::string_view head) {
    return s.substr(0, head.size()) == head;
}

// The loader's and writer's texts for a damaged or unusable file, by their
// beginnings, in the words of someone who did not write the parser.
struct Plain {
    std::string_view library;
    std::string_view user;
};
constexpr Plain kPlain[] = {
    {"no PDF objects found", "not a PDF file (no PDF objects found in it)"},
    {"empty input file", "the file is empty"},
    {"catalog (obj", "damaged PDF: its catalog does not say where the pages are"},
    {"could not resolve the page tree", "damaged PDF: its list of pages cannot be read"},
    {"page tree uses inline page dictionaries",
     "damaged PDF: its pages are not stored as objects of their own"},
    {"document has no pages", "the document has no pages"},
    {"input has no pages", "the document has no pages"},
    {"failed to build output (damaged", "damaged PDF: a page or its drawing cannot be read"},
    {"failed to build output", "the new file would be too large (or memory ran out)"},
    {"read error on", "cannot read the file"},
};

}  // namespace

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

std::string plain_reason(std::string_view message, std::string_view file, int err) {
    std::string m(message);
    // "... : NAME" and "cannot write NAME" carry the name the line shows.
    const std::string shown = shown_name(file);
    for (const std::string_view name : {file, std::string_view(shown)}) {
        const std::string tail = ": " + std::string(name);
        if (!name.empty() && m.size() > tail.size() && m.ends_with(tail))
            m.resize(m.size() - tail.size());
    }
    for (const std::string_view verb : {"cannot write ", "short write to ", "close error on "}) {
        if (starts_with(m, verb)) {
            std::string head(verb.substr(0, verb.size() - 1));
            if (head == "short write to") head = "cannot write all of the output";
            if (head == "close error on") head = "cannot finish writing the output";
            if (err == ENXIO) return head + ": no process is reading the pipe";
            return with_system_reason(head + " " + m.substr(verb.size()), err);
        }
    }
    for (const Plain& p : kPlain)
        if (starts_with(m, p.library)) return std::string(p.user);
    return m;
}

std::string strict_failure(const std::vector<std::string>& repairs) {
    if (repairs.empty()) return {};
    std::string out = "damaged PDF, refused with --strict; it needed repairs: ";
    for (std::size_t i = 0; i < repairs.size(); ++i) out += (i ? "; " : "") + repairs[i];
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
