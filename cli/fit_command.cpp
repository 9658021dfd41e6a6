// fit: every page onto new paper of one size, by the page policy of the
// options; --dry-run prints the plan instead of writing.
#include <cstdio>

#include "base/format_number.h"
#include "batch.h"
#include "commands.h"
#include "input.h"
#include "json_text.h"
#include "load/page_boxes.h"
#include "progress.h"
#include "report.h"
#include "write_batch.h"

namespace vellix::cli {
namespace {

ScaleTarget fit_target(const Options& o) {
    const PaperBox box = o.paper ? *o.paper : *o.size;
    return {ScaleMode::Fit, box.width_pt, box.height_pt, 1.0};
}

// Margins that leave no room on the paper, either way up when it may turn.
bool margins_fit(const Options& o) {
    const ScaleTarget t = fit_target(o);
    const double* m = o.scale.margin;
    const bool may_turn = o.scale.orientation != PaperOrientation::as_given;
    const auto room = [&](double w, double h) {
        return w - m[1] - m[3] > 0 && h - m[0] - m[2] > 0;
    };
    return room(t.width, t.height) && (!may_turn || room(t.height, t.width));
}

// "; --no-scale cuts off pages 1, 3 (larger than the paper)" when pages at
// their own size do not fit in the room the margins leave; empty otherwise.
std::string cut_off_note(const Options& o, const PdfDoc& doc, const ScaleTarget& target) {
    constexpr double kSlack = 0.01;  // a page of the paper's size fits
    constexpr std::size_t kMaxNamed = 10;
    const auto placed = plan_pages(doc, target, o.scale);
    const double* m = o.scale.margin;
    std::string pages;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i]) continue;
        const Box b = page_box(doc, doc.pages[i], o.scale.box);
        const bool turned = placed[i]->rotation % 180 == 90;
        const double w = turned ? b.height : b.width, h = turned ? b.width : b.height;
        if (w <= placed[i]->media_w - m[1] - m[3] + kSlack &&
            h <= placed[i]->media_h - m[0] - m[2] + kSlack)
            continue;
        if (++cut <= kMaxNamed) pages += (cut == 1 ? "" : ", ") + std::to_string(i + 1);
    }
    if (cut == 0) return {};
    if (cut > kMaxNamed) pages += " and " + std::to_string(cut - kMaxNamed) + " more";
    return std::string("; --no-scale cuts off ") + (cut == 1 ? "page " : "pages ") + pages +
           " (larger than the paper)";
}

const char* kRotations[] = {"0", "90", "180", "270"};

std::string rotation_text(std::int64_t r) {
    return r % 90 == 0 && r >= 0 && r < 360 ? kRotations[r / 90] : fmt_ld(r);
}

// The plan of one file: one line per page.
TaskResult plan_file(const Options& o, const std::string& in) {
    TaskResult r;
    PdfDoc doc;
    r.err = load_input(in, doc, o.load);
    if (r.err.empty() && o.strict) r.err = strict_failure(doc.repairs);
    if (r.err.empty()) r.err = keep_pages(o, doc);
    if (!r.err.empty()) return r;
    const auto placed = plan_pages(doc, fit_target(o), o.scale);
    const std::string file = json_quote(shown_name(in));
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const std::string page = std::to_string(i + 1);
        if (!placed[i]) {
            r.err = "page " + page + " cannot be placed";
            return r;
        }
        const PagePlacement& p = *placed[i];
        if (!r.out.empty()) r.out += '\n';
        if (o.json) {
            r.out += "{\"file\":" + file + ",\"page\":" + page + ",\"scale\":" + fmt_f(p.scale) +
                     ",\"rotation\":" + rotation_text(p.rotation) + ",\"offset_pt\":[" +
                     fmt_f(p.tx) + "," + fmt_f(p.ty) + "],\"paper_pt\":[" + fmt_f(p.media_w) + "," +
                     fmt_f(p.media_h) + "]}";
        } else {
            r.out += shown_name(in) + " page " + page + ": scale " + fmt_f(p.scale * 100) +
                     "%, rotation " + rotation_text(p.rotation) + ", offset " + fmt_f(p.tx) + " " +
                     fmt_f(p.ty) + " pt, paper " + fmt_f(p.media_w) + " x " + fmt_f(p.media_h) +
                     " pt";
        }
    }
    r.ok = true;
    return r;
}

int dry_run(const Options& o) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = o.inputs.size();
    Progress bar(false, n, "files");
    std::size_t failed = 0;
    BatchHooks h;
    h.task = [&](std::size_t i) { return plan_file(o, o.inputs[i]); };
    h.deliver = [&](std::size_t i, TaskResult& r) {
        if (r.ok) {
            bar.output(r.out);
            return;
        }
        ++failed;
        bar.message(failure_line(o.inputs[i], r.err));
        if (o.json)
            bar.output("{\"file\":" + json_quote(shown_name(o.inputs[i])) +
                       ",\"error\":" + json_quote(r.err) + "}");
    };
    h.progress = [](std::size_t) {};
    run_batch(n, o.jobs > 0 ? o.jobs : default_jobs(), h);
    return finish_batch(bar, o.quiet, n, failed, start);
}

}  // namespace

int run_fit(const Options& o) {
    if (!margins_fit(o)) {
        print_usage_error("the margins leave no room on the paper");
        return kExitUsage;
    }
    if (o.dry_run) return dry_run(o);
    const ScaleTarget target = fit_target(o);
    return run_writing(o, [&](const PdfDoc& doc) {
        TargetChoice c{target, {}};
        if (o.scale.no_scale) c.note = cut_off_note(o, doc, target);
        return c;
    });
}

}  // namespace vellix::cli
