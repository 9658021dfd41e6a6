// The lines every command shares: errors, skipped files, encryption and the summary.
#include "json_lines.h"

#include <cmath>

#include "base/format_number.h"
#include "json_text.h"

namespace vellix::cli {

std::string json_line_start(std::string_view type, std::string_view file) {
    return "{\"type\":" + json_quote(type) + ",\"file\":" + json_quote(file);
}

std::string json_error_line(std::string_view file, std::string_view words) {
    return json_line_start("error", file) + ",\"error\":" + json_quote(words) + "}";
}

std::string json_skipped_line(std::string_view file, std::string_view output,
                              std::string_view reason) {
    return json_line_start("file", file) + ",\"output\":" + json_quote(output) +
           ",\"skipped\":true,\"reason\":" + json_quote(reason) + "}";
}

std::string json_encryption(std::string_view method, std::string_view permissions,
                            std::optional<bool> output_decrypted) {
    std::string out = ",\"encryption\":{\"method\":" + json_quote(method) +
                      ",\"permissions\":" + json_quote(permissions);
    if (output_decrypted)
        out += *output_decrypted ? ",\"output\":\"decrypted\"" : ",\"output\":\"encrypted\"";
    return out + "}";
}

std::string json_number(double v) {
    const std::string s = fmt_plain(v);
    return s == "-0" ? std::string("0") : s;
}

std::string json_seconds(double seconds) {
    const double ms = std::round(seconds * 1000);
    return fmt_plain(ms > 0 ? ms / 1000 : 0.0);
}

std::string json_summary_line(const BatchTotals& t, double seconds) {
    const auto n = [](std::size_t v) { return std::to_string(v); };
    return "{\"type\":\"summary\",\"schema\":" + std::to_string(kJsonSchema) +
           ",\"files\":{\"total\":" + n(t.files) + ",\"done\":" + n(t.done) +
           ",\"skipped\":" + n(t.skipped) + ",\"failed\":" + n(t.failed) +
           ",\"not_started\":" + n(t.not_started) + ",\"repaired\":" + n(t.repaired) +
           "},\"pages\":" + n(t.pages) +
           (t.bytes ? ",\"bytes\":" + std::to_string(*t.bytes) : std::string()) +
           ",\"seconds\":" + json_seconds(seconds) +
           ",\"interrupted\":" + (t.interrupted ? "true" : "false") + "}";
}

}  // namespace vellix::cli
