// The one schema of the command's JSON lines. Every line is an object with
// "type" first: "page" (one page of a file), "file" (one input and what became
// of it), "error" (an input that failed) and "summary" (the batch, last, with
// the schema's version). Every line but the summary names its input as
// "file"; a figure has one key and one type on every line that carries it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellix::cli {

// The version of the schema, on the summary line; raised when a key changes
// its meaning or goes.
inline constexpr int kJsonSchema = 1;

// {"type":TYPE,"file":FILE  (the caller adds its members and the closing brace)
std::string json_line_start(std::string_view type, std::string_view file);

// {"type":"error","file":FILE,"error":WORDS}
std::string json_error_line(std::string_view file, std::string_view words);

// {"type":"file","file":FILE,"output":OUTPUT,"skipped":true,"reason":WHY}: a
// skipped file carries no figures.
std::string json_skipped_line(std::string_view file, std::string_view output,
                              std::string_view reason);

// ,"encryption":{"method":...,"permissions":...} and, for a written file,
// ,"output":"encrypted" or "decrypted" inside it.
std::string json_encryption(std::string_view method, std::string_view permissions,
                            std::optional<bool> output_decrypted = std::nullopt);

// A number as fmt_f prints it, trailing zeros left out and a negative zero
// (a rounding's -0.00001) shown as 0.
std::string json_number(double v);

// A number of seconds with a millisecond's precision: 0.012.
std::string json_seconds(double seconds);

// The totals of a batch; they are the sums of the batch's lines.
struct BatchTotals {
    std::size_t files = 0;  // inputs asked for
    std::size_t done = 0, skipped = 0, failed = 0, not_started = 0;
    std::size_t repaired = 0;            // done files that needed repairs
    std::size_t pages = 0;               // pages written or told
    std::optional<std::uint64_t> bytes;  // bytes written, for commands that write
    bool interrupted = false;
};

// {"type":"summary","schema":1,"files":{"total":3,"done":1,"skipped":1,"failed":1,
// "not_started":0,"repaired":0},"pages":3,"bytes":2841,"seconds":0.012,
// "interrupted":false}: the counts apart, so that "skipped" and "repaired"
// keep the one type they have on a file's line.
std::string json_summary_line(const BatchTotals& t, double seconds);

}  // namespace vellix::cli
