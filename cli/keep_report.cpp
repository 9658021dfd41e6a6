// The keep-everything default and the report lines.
#include "keep_report.h"

#include "json_text.h"

namespace vellix::cli {
namespace {

std::string num(std::int64_t v) {
    return std::to_string(v);
}

// ,"encryption":{"input":"AES-256 (R6)","permissions":"print, copy","output":"encrypted"}
std::string encryption_entry(const Encryption& e) {
    if (e.method.empty()) return "";
    return ",\"encryption\":{\"input\":" + json_quote(e.method) +
           ",\"permissions\":" + json_quote(e.permissions) +
           ",\"output\":" + (e.decrypted ? "\"decrypted\"" : "\"encrypted\"") + "}";
}

}  // namespace

ScaleOptions writer_options(const Options& o, KeepReport* report) {
    ScaleOptions s = o.scale;
    if (o.plain) {
        // The calls' own output: classic, not compact.
        s.compact = false;
        s.report = report;  // what content gathering repaired or left undrawn
        return s;
    }
    s.keep_document = true;
    s.fine_placement = true;
    s.user_unit = true;
    s.page_selection = o.pages.has_value();
    s.annotations = o.annotations.value_or(AnnotationMode::Live);
    s.keep_outlines = !o.drop_outlines;
    // Labels number the input's pages; --pages picks and orders them anew.
    s.keep_labels = !o.drop_labels && !o.pages;
    s.keep_metadata = !o.drop_metadata;
    s.keep_attachments = !o.drop_attachments;
    s.report = report;
    return s;
}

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
    return "{\"input\":" + json_quote(f.input) + ",\"output\":" + json_quote(f.output) +
           ",\"pages\":" + std::to_string(f.pages) + ",\"annotations\":" + num(k.annotations) +
           ",\"links\":" + num(k.links) + ",\"destinations\":" + num(k.destinations) +
           ",\"destinations_lost\":" + num(k.destinations_lost) +
           ",\"outline_items\":" + num(k.outline_items) + ",\"fields\":" + num(k.fields) +
           ",\"signed\":" + (k.signed_fields ? "true" : "false") + ",\"dropped\":[" + dropped +
           "],\"repaired\":[" + repaired + "],\"input_bytes\":" + std::to_string(f.input_bytes) +
           ",\"output_bytes\":" + std::to_string(f.output_bytes) + encryption_entry(f.encryption) +
           "}";
}

std::string report_error_line(const std::string& input, const std::string& error) {
    return "{\"input\":" + json_quote(input) + ",\"error\":" + json_quote(error) + "}";
}

}  // namespace vellix::cli
