// A job's steps: load, keep the asked pages, check the target against them,
// build the output and write it, each step's failure with its kind.
#include "job/job.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/format_number.h"
#include "job/sheet_plan.h"
#include "load/page_boxes.h"
#include "load/page_rotation.h"
#include "write/atomic_write.h"
#include "write/placement.h"
#include "write/placement_matrix.h"
#include "write/scale_doc.h"
#include "write/slice_write.h"

namespace vellix {
namespace {

using Clock = std::chrono::steady_clock;

bool on_sheets(const JobOptions& o) {
    return o.target.kind == JobTarget::Kind::nup || o.target.kind == JobTarget::Kind::booklet;
}

ScaleTarget scale_target(const JobTarget& t) {
    if (t.kind == JobTarget::Kind::percent)
        return {ScaleMode::Percent, 0.0, 0.0, t.percent / 100.0};
    return {ScaleMode::Fit, t.width_pt, t.height_pt, 1.0};
}

// The writer's options: keep everything a reader had unless asked otherwise;
// plain, the library calls' output (page policy only).
ScaleOptions writer_options(const JobOptions& o, KeepReport* report) {
    ScaleOptions s = o.scale;
    if (o.plain) {
        // The calls' own output: classic, not compact.
        s.compact = false;
        s.report = report;  // what content gathering repaired or left undrawn
        return s;
    }
    s.keep_document = true;
    s.keep_claims = true;
    s.fine_placement = true;
    s.user_unit = true;
    s.page_selection = o.pages.has_value();
    s.annotations = o.annotations.value_or(AnnotationMode::Live);
    s.keep_outlines = !o.drop_outlines;
    // Labels number the input's pages; a page range picks and orders them anew.
    s.keep_labels = !o.drop_labels && !o.pages;
    s.keep_metadata = !o.drop_metadata;
    s.keep_attachments = !o.drop_attachments;
    s.report = report;
    return s;
}

// The sheets of a nup or booklet for the pages of doc, or the failure: no
// pages, or a layout the document cannot take (a usage failure).
Failure lay_out_sheets(const JobOptions& o, const PdfDoc& doc, SheetLayout& layout) {
    if (doc.pages.empty()) return {ErrorKind::damaged, "the document has no pages"};
    std::vector<PageShape> shapes;
    shapes.reserve(doc.pages.size());
    for (const PageInfo& p : doc.pages) {
        const Box b = page_box(doc, p, o.scale.box);
        const bool turned = quarter_turn(effective_rotation(doc, doc.find(p.obj_num), p));
        shapes.push_back(turned ? PageShape{b.height, b.width} : PageShape{b.width, b.height});
    }
    auto made = make_sheet_layout(o.target, o.sheets, o.scale, shapes);
    if (auto* why = std::get_if<std::string>(&made)) return {ErrorKind::usage, std::move(*why)};
    layout = std::move(std::get<SheetLayout>(made));
    return {};
}

// Where each page went: numbers holds the input's index of each page kept.
std::vector<SheetPlaced> placed_of(const SheetLayout& layout,
                                   const std::vector<std::size_t>& numbers) {
    std::vector<SheetPlaced> out;
    out.reserve(layout.spots.size());
    for (std::size_t i = 0; i < layout.spots.size(); ++i)
        out.push_back({(i < numbers.size() ? numbers[i] : i) + 1, layout.spots[i].sheet + 1,
                       layout.spots[i].cell_index + 1});
    return out;
}

// Keeps the pages the range names, in its order; numbers, when asked, gets
// the input's index of each page kept.
Failure keep_pages(const JobOptions& o, PdfDoc& doc, std::vector<std::size_t>* numbers) {
    if (!o.pages) {
        if (numbers)
            for (std::size_t i = 0; i < doc.pages.size(); ++i) numbers->push_back(i);
        return {};
    }
    auto picked = o.pages->resolve(doc.pages.size());
    if (auto* why = std::get_if<std::string>(&picked)) return {ErrorKind::usage, std::move(*why)};
    std::vector<PageInfo> kept;
    for (const std::size_t i : std::get<std::vector<std::size_t>>(picked))
        kept.push_back(doc.pages[i]);
    doc.pages = std::move(kept);
    if (numbers) *numbers = std::move(std::get<std::vector<std::size_t>>(picked));
    return {};
}

// A percentage that would make a page smaller or larger than any viewer
// shows is refused for the file.
Failure check_percent(const JobOptions& o, const PdfDoc& doc) {
    if (o.target.kind != JobTarget::Kind::percent) return {};
    const double factor = o.target.percent / 100.0;
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        const Box b = page_box(doc, doc.pages[i], o.scale.box);
        const double shorter = std::min(b.width, b.height) * factor;
        const double longer = std::max(b.width, b.height) * factor;
        if (shorter >= kMinSidePt && longer <= kMaxSidePt) continue;
        return {ErrorKind::usage, fmt_plain(o.target.percent) + "% would make page " +
                                      std::to_string(i + 1) + " " +
                                      fmt_plain(shorter < kMinSidePt ? shorter : longer) +
                                      " pt on a side; pages are 3 pt to 14400 pt"};
    }
    return {};
}

// The placement of every page of doc, as the writer will make it; nothing
// for a page that cannot be placed.
std::vector<std::optional<PagePlacement>> plan_pages(const PdfDoc& doc, const ScaleTarget& target,
                                                     const ScaleOptions& options) {
    std::vector<std::optional<PagePlacement>> out;
    out.reserve(doc.pages.size());
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        const PageInfo& p = doc.pages[i];
        PageInfo info = p;
        const Box b = page_box(doc, p, options.box);
        info.x0 = b.x0, info.y0 = b.y0, info.width = b.width, info.height = b.height;
        const std::int64_t rotation = effective_rotation(doc, doc.find(p.obj_num), p);
        if (options.sheets && i < options.sheets->spots.size()) {
            out.push_back(
                place_in_cell(info, rotation, *options.sheets, options.sheets->spots[i], options));
            continue;
        }
        out.push_back(place_page(info, rotation, target, options));
    }
    return out;
}

// "--no-scale cuts off pages 1, 3 (larger than the paper)" when pages at
// their own size do not fit in the room the margins leave; empty otherwise.
std::string cut_off_note(const PdfDoc& doc, const ScaleTarget& target,
                         const ScaleOptions& options) {
    constexpr double kSlack = 0.01;  // a page of the paper's size fits
    constexpr std::size_t kMaxNamed = 10;
    const auto placed = plan_pages(doc, target, options);
    const double* m = options.margin;
    std::string pages;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i]) continue;
        const Box b = page_box(doc, doc.pages[i], options.box);
        const bool turned = placed[i]->rotation % 180 == 90;
        const double w = turned ? b.height : b.width, h = turned ? b.width : b.height;
        if (w <= placed[i]->media_w - m[1] - m[3] + kSlack &&
            h <= placed[i]->media_h - m[0] - m[2] + kSlack)
            continue;
        if (++cut <= kMaxNamed) pages += (cut == 1 ? "" : ", ") + std::to_string(i + 1);
    }
    if (cut == 0) return {};
    if (cut > kMaxNamed) pages += " and " + std::to_string(cut - kMaxNamed) + " more";
    return std::string("--no-scale cuts off ") + (cut == 1 ? "page " : "pages ") + pages +
           " (larger than the paper)";
}

// Loads the input and keeps the asked pages; with strict_load, a file the
// loader repaired fails.
Failure open_pages(const JobOptions& o, InputSource input, PdfDoc& doc, bool strict_load,
                   std::vector<std::size_t>* numbers = nullptr) {
    Failure f = load_input(std::move(input), doc, o.load);
    if (!f && strict_load) f = strict_failure(doc.repairs);
    if (!f) f = keep_pages(o, doc, numbers);
    return f;
}

// The failure of a job its caller stopped; none while it may go on.
Failure stopped(const JobOptions& o) {
    if (o.stop == nullptr || !o.stop->load()) return {};
    return {ErrorKind::interrupted, "interrupted"};
}

// The placed page's box corner on the paper: the box's own corner turned
// and scaled with the page, then moved by the offset.
Point placed_corner(const PagePlacement& p, const Box& b) {
    const Matrix m =
        concat(rotation_matrix(p.rotation), Matrix{p.scale, 0, 0, p.scale, p.tx, p.ty});
    return map_point(m, {b.x0, b.y0});
}

Failure write_output(const JobOutput& output, const std::vector<ByteSlice>& slices,
                     JobReport& report) {
    if (std::holds_alternative<JobOutput::Memory>(output.to)) {
        report.bytes.reserve(report.output_bytes);
        const auto keep = [&](Bytes b) {
            report.bytes.insert(report.bytes.end(), b.begin(), b.end());
            return true;
        };
        if (for_each_piece(slices, keep)) return {};
        return {ErrorKind::internal, "failed to encrypt the output"};
    }
    if (const auto* d = std::get_if<JobOutput::Descriptor>(&output.to)) {
        errno = 0;
        if (write_slices(d->fd, slices)) return {};
        std::string words = "cannot write to " + output.name;
        if (errno != 0) words.append(": ").append(std::strerror(errno));
        return {ErrorKind::cannot_write, std::move(words)};
    }
    const std::string& path = std::get<JobOutput::Path>(output.to).path;
    if (!write_file_atomic(path.c_str(), slices, output.committed)) return last_failure();
    return {};
}

}  // namespace

Failure strict_failure(const std::vector<std::string>& repairs) {
    if (repairs.empty()) return {};
    std::string words = "damaged PDF, refused with --strict; it needed repairs: ";
    for (std::size_t i = 0; i < repairs.size(); ++i) words += (i ? "; " : "") + repairs[i];
    return {ErrorKind::damaged, std::move(words)};
}

Failure check_job(const JobOptions& o) {
    if (o.target.kind == JobTarget::Kind::percent) return {};
    // Margins that leave no room on the paper, either way up when it may turn.
    const double* m = o.scale.margin;
    const bool may_turn = o.scale.orientation != PaperOrientation::as_given;
    const auto room = [&](double w, double h) {
        return w - m[1] - m[3] > 0 && h - m[0] - m[2] > 0;
    };
    const double w = o.target.width_pt, h = o.target.height_pt;
    // Not !(...) < so that a NaN side fails too.
    if (!(std::min(w, h) >= kMinSidePt && std::max(w, h) <= kMaxSidePt))
        return {ErrorKind::usage, "a paper of " + fmt_plain(w) + " x " + fmt_plain(h) +
                                      " pt; pages are 3 pt to 14400 pt"};
    if (on_sheets(o)) {
        if (std::string why = check_sheets(o.target, o.sheets, o.scale); !why.empty())
            return {ErrorKind::usage, std::move(why)};
        return {};
    }
    if (room(w, h) && (!may_turn || room(h, w))) return {};
    return {ErrorKind::usage, "the margins leave no room on the paper"};
}

JobResult run_job(const JobOptions& o, InputSource input, const JobOutput& output) {
    JobResult r;
    JobReport& got = r.report;
    const auto started = Clock::now();
    PdfDoc doc;
    std::vector<std::size_t> numbers;
    r.failure = open_pages(o, std::move(input), doc, false, on_sheets(o) ? &numbers : nullptr);
    if (!r.failure) r.failure = check_percent(o, doc);
    SheetLayout layout;
    if (!r.failure && on_sheets(o)) r.failure = lay_out_sheets(o, doc, layout);
    if (!r.failure) r.failure = stopped(o);
    if (r.failure) return r;
    const ScaleTarget target = scale_target(o.target);
    ScaleOptions options = writer_options(o, &got.kept);
    if (on_sheets(o)) {
        options.sheets = &layout;
        got.sheets = layout.sheets;
        got.placed = placed_of(layout, numbers);
    }
    if (o.target.kind == JobTarget::Kind::fit && o.scale.no_scale)
        got.note = cut_off_note(doc, target, o.scale);
    if (o.measure_scales) {
        bool first = true;
        ScaleOptions policy = o.scale;
        policy.sheets = options.sheets;
        for (const auto& p : plan_pages(doc, target, policy)) {
            if (!p) continue;
            got.scale_min = first || p->scale < got.scale_min ? p->scale : got.scale_min;
            got.scale_max = first || p->scale > got.scale_max ? p->scale : got.scale_max;
            first = false;
        }
    }
    got.input_bytes = doc.data.size();
    got.kept.repaired = doc.repairs;
    const auto loaded = Clock::now();
    got.timings.load = loaded - started;
    // Stream data copied unchanged is written from the input image itself.
    ByteBuf buf;
    std::vector<ByteSlice> slices;
    if (!build_output_slices(doc, target, options, buf, slices,
                             output_limit(static_cast<std::int64_t>(doc.data.size())))) {
        r.failure = last_failure();
        return r;
    }
    got.pages = doc.pages.size();
    if (doc.security) {
        const EncryptionParams& p = doc.security->cipher.params();
        got.encryption =
            JobEncryption{describe_encryption(p), describe_permissions(p), o.scale.decrypt_output};
    }
    for (const ByteSlice& slice : slices) got.output_bytes += written_size(slice);
    const auto built = Clock::now();
    got.timings.build = built - loaded;
    // Every repair is known once the output is built, before it is written.
    if (o.strict) r.failure = strict_failure(got.kept.repaired);
    if (!r.failure) r.failure = stopped(o);
    if (r.failure) return r;
    r.failure = write_output(output, slices, got);
    got.timings.write = Clock::now() - built;
    return r;
}

JobPlan plan_job(const JobOptions& o, InputSource input) {
    JobPlan plan;
    PdfDoc doc;
    std::vector<std::size_t> numbers;
    plan.failure = open_pages(o, std::move(input), doc, o.strict, &numbers);
    if (!plan.failure) plan.failure = check_percent(o, doc);
    SheetLayout layout;
    if (!plan.failure && on_sheets(o)) plan.failure = lay_out_sheets(o, doc, layout);
    if (plan.failure) return plan;
    ScaleOptions policy = o.scale;
    std::vector<SheetPlaced> where;
    if (on_sheets(o)) {
        policy.sheets = &layout;
        plan.sheets = layout.sheets;
        where = placed_of(layout, numbers);
    }
    const auto placed = plan_pages(doc, scale_target(o.target), policy);
    plan.pages.reserve(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i]) {
            plan.failure = {ErrorKind::usage,
                            "page " + std::to_string(i + 1) + " cannot be placed"};
            plan.pages.clear();
            return plan;
        }
        const PagePlacement& p = *placed[i];
        const Box b = page_box(doc, doc.pages[i], o.scale.box);
        const bool turned = p.rotation % 180 == 90;
        const auto [x, y] = placed_corner(p, b);
        plan.pages.push_back({p.scale, p.rotation, p.tx, p.ty, p.media_w, p.media_h, x, y,
                              (turned ? b.height : b.width) * p.scale,
                              (turned ? b.width : b.height) * p.scale, numbers[i],
                              i < where.size() ? where[i] : SheetPlaced{}});
    }
    return plan;
}

void stop_all_jobs() noexcept {
    stop_all_writes();
}

}  // namespace vellix
