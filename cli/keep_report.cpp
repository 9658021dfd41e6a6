// The report lines, in the schema of the --json lines.
#include "keep_report.h"

#include "json_lines.h"
#include "json_text.h"

namespace vellix::cli {
namespace {

// Turns the signed 64-bit counts of KeepReport into text; report_line joins them into its JSON as
// bare numbers.
std::string num(std::int64_t v) {
    return std::to_string(v);
}

}  // namespace

std::string report_line(const ReportFacts& f, const KeepReport& k, bool plain) {
    std::string dropped;
    const auto add = [&](const std::string& part, const std::string& why) {
        dropped += dropped.empty() ? "" : ",";
        dropped += "{\"part\":" + json_quote(part) + ",\"why\":" + json_quote(why) + "}";
    };
    if (plain) add("everything beside the pages", "--plain writes the pages' pictures only");
    for (const auto& [part, why] : k.dropped)
        add(part, part == "page labels" && f.pages_picked ? "--pages numbers the pages anew" : why);
    std::string repaired;
    for (const std::string& what : k.repaired)
        repaired += (repaired.empty() ? "" : ",") + json_quote(what);
    return json_line_start("file", f.input) + ",\"output\":" + json_quote(f.output) +
           ",\"pages\":" + std::to_string(f.pages) + ",\"annotations\":" + num(k.annotations) +
           ",\"links\":" + num(k.links) + ",\"destinations\":" + num(k.destinations) +
           ",\"destinations_lost\":" + num(k.destinations_lost) +
           ",\"outline_items\":" + num(k.outline_items) + ",\"fields\":" + num(k.fields) +
           ",\"signed\":" + (k.signed_fields ? "true" : "false") + ",\"dropped\":[" + dropped +
           "],\"repaired\":[" + repaired + "],\"input_bytes\":" + std::to_string(f.input_bytes) +
           ",\"bytes\":" + std::to_string(f.output_bytes) +
           (f.encryption.method.empty()
                ? std::string()
                : json_encryption(f.encryption.method, f.encryption.permissions,
                                  f.encryption.decrypted)) +
           (f.note.empty() ? std::string() : ",\"note\":" + json_quote(f.note)) + "}";
}

}  // namespace vellix::cli
