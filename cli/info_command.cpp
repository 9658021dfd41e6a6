// info: what a file holds, page by page, as text or as JSON lines (a file
// line with the document's facts, then a line per page).
#include "base/format_number.h"
#include "commands.h"
#include "json_lines.h"
#include "page_report.h"
#include "report.h"
#include "units.h"

namespace vellix::cli {
namespace {

// For each input, picks the requested pages, reads the document's facts once and then each page's,
// and collects the output in one string that the shared page report receives. Text output has a
// heading for the file and two lines per page; JSON has one object per page with the document's
// facts repeated in it. Lengths are held in points and turned into millimetres just for display.
constexpr double kMmPerPt = 25.4 / 72.0;

// A box's corner as the report prints numbers, a tiny negative (-0.00001)
// shown as 0 rather than "-0.0000".
std::string corner(double v) {
    const std::string s = fmt_f(v);
    return s == "-0.0000" ? std::string("0") : s;
}

std::string box_json(const Box& b) {
    return "[" + corner(b.x0) + "," + corner(b.y0) + "," + corner(b.x0 + b.width) + "," +
           corner(b.y0 + b.height) + "]";
}

std::string box_text(const Box& b) {
    return corner(b.x0) + " " + corner(b.y0) + " " + corner(b.x0 + b.width) + " " +
           corner(b.y0 + b.height);
}

// Millimetres to a tenth, as rulers show them.
std::string mm(double pt) {
    return fmt_plain(static_cast<double>(static_cast<long long>(pt * kMmPerPt * 10 + 0.5)) / 10);
}

}  // namespace

int run_info(const Options& o) {
    PageReportRequest request;
    request.load = o.job.load;
    request.pages = o.job.pages;
    request.strict = o.job.strict;
    request.full = true;
    return run_page_report(o, request, o.json, [&](const std::string& name, const PageReport& r) {
        DescribedFile out;
        const DocFacts& d = r.doc;
        const std::string shown = shown_name(name);
        out.pages = d.pages;
        if (o.json) {
            out.lines.push_back(
                json_line_start("file", shown) + ",\"pages\":" + std::to_string(d.pages) +
                ",\"outline_items\":" + std::to_string(d.outline_items) +
                ",\"fields\":" + std::to_string(d.fields) +
                (d.encrypted ? json_encryption(d.encryption, d.permissions) : std::string()) + "}");
        } else {
            out.lines.push_back(
                shown + ": " + std::to_string(d.pages) + (d.pages == 1 ? " page" : " pages") +
                ", " + std::to_string(d.outline_items) + " outline items, " +
                std::to_string(d.fields) + " form fields, " +
                (d.encrypted ? "encrypted with " + d.encryption + " (allows " + d.permissions + ")"
                             : std::string("not encrypted")));
        }
        for (const ReportedPage& p : r.pages) {
            const PageFacts& f = p.facts;
            const std::string page = std::to_string(p.index + 1);
            if (o.json) {
                out.lines.push_back(
                    json_line_start("page", shown) + ",\"page\":" + page +
                    ",\"width_pt\":" + fmt_f(f.width_pt) + ",\"height_pt\":" + fmt_f(f.height_pt) +
                    ",\"width_mm\":" + mm(f.width_pt) + ",\"height_mm\":" + mm(f.height_pt) +
                    ",\"size\":\"" + f.paper + "\",\"orientation\":\"" + f.orientation +
                    "\",\"rotation\":" + fmt_ld(f.rotation) +
                    ",\"media_box\":" + box_json(f.media) + ",\"crop_box\":" + box_json(f.crop) +
                    ",\"trim_box\":" + box_json(f.trim) + ",\"bleed_box\":" + box_json(f.bleed) +
                    ",\"art_box\":" + box_json(f.art) + ",\"annotations\":" +
                    std::to_string(f.annotations) + ",\"links\":" + std::to_string(f.links) + "}");
                continue;
            }
            out.lines.push_back("  page " + page + ": " + fmt_f(f.width_pt) + " x " +
                                fmt_f(f.height_pt) + " pt (" + mm(f.width_pt) + " x " +
                                mm(f.height_pt) + " mm), " + f.paper + " " + f.orientation +
                                ", rotation " + fmt_ld(f.rotation) + ", " +
                                std::to_string(f.annotations) + " annotations, " +
                                std::to_string(f.links) + " links");
            out.lines.push_back("    media " + box_text(f.media) + "  crop " + box_text(f.crop) +
                                "  trim " + box_text(f.trim) + "  bleed " + box_text(f.bleed) +
                                "  art " + box_text(f.art));
        }
        return out;
    });
}

}  // namespace vellix::cli
