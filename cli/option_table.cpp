// The rows of the option table.
#include "option_table.h"

#include <array>
#include <variant>

#include "password_file.h"

namespace vellix::cli {
namespace {

// The reason text in set_jobs spells this limit out as 1024, so the two have to change together.
constexpr int kMaxJobs = 1024;

// The words of the options that take one of a few.
constexpr std::array<std::pair<std::string_view, PaperOrientation>, 3> kOrientations = {{
    {"portrait", PaperOrientation::portrait},
    {"landscape", PaperOrientation::landscape},
    {"auto", PaperOrientation::automatic},
}};

constexpr std::array<std::pair<std::string_view, SheetOptions::Order>, 3> kOrders = {{
    {"row-first", SheetOptions::Order::rows},
    {"column-first", SheetOptions::Order::columns},
    {"right-to-left", SheetOptions::Order::right_to_left},
}};

constexpr std::array<std::pair<std::string_view, bool>, 2> kDuplexes = {{
    {"long", false},
    {"short", true},
}};

constexpr std::array<std::pair<std::string_view, bool>, 2> kBindings = {{
    {"left", false},
    {"right", true},
}};

constexpr std::array<std::pair<std::string_view, PageAnchor>, 9> kAnchors = {{
    {"center", PageAnchor::center},
    {"top", PageAnchor::top},
    {"bottom", PageAnchor::bottom},
    {"left", PageAnchor::left},
    {"right", PageAnchor::right},
    {"top-left", PageAnchor::top_left},
    {"top-right", PageAnchor::top_right},
    {"bottom-left", PageAnchor::bottom_left},
    {"bottom-right", PageAnchor::bottom_right},
}};

constexpr std::array<std::pair<std::string_view, PageBoxKind>, 5> kBoxes = {{
    {"crop", PageBoxKind::crop},
    {"media", PageBoxKind::media},
    {"trim", PageBoxKind::trim},
    {"bleed", PageBoxKind::bleed},
    {"art", PageBoxKind::art},
}};

constexpr std::array<std::pair<std::string_view, AnnotationMode>, 3> kAnnotationModes = {{
    {"live", AnnotationMode::Live},
    {"flatten", AnnotationMode::Flatten},
    {"drop", AnnotationMode::Drop},
}};

constexpr std::array<std::pair<std::string_view, bool JobOptions::*>, 4> kDropParts = {{
    {"outlines", &JobOptions::drop_outlines},
    {"labels", &JobOptions::drop_labels},
    {"metadata", &JobOptions::drop_metadata},
    {"attachments", &JobOptions::drop_attachments},
}};

// Stores a parsed value, or hands back the parser's reason.
template <class T, class Field>
ApplyResult store(Parsed<T> parsed, Field& field) {
    // A string in the variant is the parser's reason, so T itself cannot be std::string. The field
    // is assigned only on success, and a failed parse leaves its earlier value in place.
    if (auto* why = std::get_if<std::string>(&parsed)) return std::move(*why);
    field = std::move(std::get<T>(parsed));
    return std::nullopt;
}

// One of a few words, each setting a value.
template <class T, std::size_t N>
ApplyResult choose(std::string_view value,
                   const std::array<std::pair<std::string_view, T>, N>& words, T& field) {
    // Collects the words passed over, so the list is complete exactly when nothing matched. The
    // comparison is exact and case-sensitive: "Auto" for the orientation yields "expected one of
    // portrait, landscape, auto", and the field keeps its value.
    std::string known;
    for (const auto& [word, v] : words) {
        if (word == value) {
            field = v;
            return std::nullopt;
        }
        known.append(known.empty() ? "" : ", ").append(word);
    }
    return "expected one of " + known;
}

ApplyResult set_paper(Options& o, std::string_view v) {
    return store(parse_paper(v), o.paper);
}
ApplyResult set_size(Options& o, std::string_view v) {
    return store(parse_size(v), o.size);
}
ApplyResult set_percent(Options& o, std::string_view v) {
    return store(parse_percent(v), o.percent);
}
ApplyResult set_orientation(Options& o, std::string_view v) {
    return choose(v, kOrientations, o.job.scale.orientation);
}
ApplyResult set_shrink_only(Options& o, std::string_view) {
    o.job.scale.shrink_only = true;
    return std::nullopt;
}
ApplyResult set_no_scale(Options& o, std::string_view) {
    o.job.scale.no_scale = true;
    return std::nullopt;
}
ApplyResult set_align(Options& o, std::string_view v) {
    return choose(v, kAnchors, o.job.scale.align);
}
ApplyResult set_margin(Options& o, std::string_view v) {
    std::vector<double> m;
    if (auto why = store(parse_margins(v), m)) return why;
    for (std::size_t i = 0; i < 4; ++i) o.job.scale.margin[i] = m[i];
    return std::nullopt;
}
ApplyResult set_box(Options& o, std::string_view v) {
    return choose(v, kBoxes, o.job.scale.box);
}
// "CxR": columns and rows, each from 1.
ApplyResult set_grid(Options& o, std::string_view v) {
    constexpr int kMaxSide = 100;
    const std::size_t x = v.find_first_of("xX");
    const auto cols =
        x == std::string_view::npos ? std::nullopt : parse_int(v.substr(0, x), 0, kMaxSide);
    const auto rows = cols ? parse_int(v.substr(x + 1), 0, kMaxSide) : std::nullopt;
    if (!cols || !rows)
        return std::string("expected columns x rows, such as 2x1 or 4x4 (up to 100x100)");
    if (*cols == 0 || *rows == 0) return std::string("a grid of 0 cells");
    o.sheets.columns = *cols;
    o.sheets.rows = *rows;
    o.grid_given = true;
    return std::nullopt;
}
ApplyResult set_gap(Options& o, std::string_view v) {
    double gap = 0;
    if (auto why = store(parse_length(v), gap)) return why;
    if (!(gap >= 0)) return std::string("expected a length of 0 or more");
    o.sheets.gap_pt = gap;
    return std::nullopt;
}
ApplyResult set_frame(Options& o, std::string_view) {
    o.sheets.frame = true;
    return std::nullopt;
}
ApplyResult set_order(Options& o, std::string_view v) {
    return choose(v, kOrders, o.sheets.order);
}
ApplyResult set_duplex(Options& o, std::string_view v) {
    return choose(v, kDuplexes, o.sheets.short_edge);
}
ApplyResult set_binding(Options& o, std::string_view v) {
    return choose(v, kBindings, o.sheets.bind_right);
}
ApplyResult set_signature(Options& o, std::string_view v) {
    const auto n = parse_int(v, 1, 1'000'000);
    if (!n) return std::string("expected a number of sheets from 1");
    o.sheets.signature = *n;
    return std::nullopt;
}
ApplyResult set_pages(Options& o, std::string_view v) {
    return store(parse_pages(v), o.job.pages);
}
ApplyResult set_dry_run(Options& o, std::string_view) {
    o.dry_run = true;
    return std::nullopt;
}
ApplyResult set_plain(Options& o, std::string_view) {
    o.job.plain = true;
    return std::nullopt;
}
ApplyResult set_annotations(Options& o, std::string_view v) {
    AnnotationMode mode = AnnotationMode::Live;
    if (auto why = choose(v, kAnnotationModes, mode)) return why;
    o.job.annotations = mode;
    return std::nullopt;
}
ApplyResult set_drop(Options& o, std::string_view v) {
    while (true) {
        const std::size_t comma = v.find(',');
        const std::string_view word = v.substr(0, comma);
        bool JobOptions::*part = nullptr;
        if (auto why = choose(word, kDropParts, part)) return why;
        o.job.*part = true;
        if (comma == std::string_view::npos) return std::nullopt;
        v.remove_prefix(comma + 1);
    }
}
ApplyResult set_report(Options& o, std::string_view v) {
    if (v.empty()) return std::string("expected a file name, or - for standard output");
    o.report = std::string(v);
    return std::nullopt;
}
ApplyResult set_page(Options& o, std::string_view v) {
    if (!(o.page = parse_int(v, 1, 1'000'000'000)))
        return std::string("expected a page number from 1");
    return std::nullopt;
}
ApplyResult set_all(Options& o, std::string_view) {
    o.all_pages = true;
    return std::nullopt;
}
ApplyResult set_output(Options& o, std::string_view v) {
    if (v.empty()) return std::string("expected a file name, or - for standard output");
    o.out = std::string(v);
    return std::nullopt;
}
ApplyResult set_outdir(Options& o, std::string_view v) {
    if (v.empty()) return std::string("expected a folder name");
    o.outdir = std::string(v);
    return std::nullopt;
}
ApplyResult set_suffix(Options& o, std::string_view v) {
    if (v.empty() || v.find('/') != std::string_view::npos)
        return std::string("expected a text without '/'");
    o.suffix = std::string(v);
    return std::nullopt;
}
ApplyResult set_files_from(Options& o, std::string_view v) {
    if (v.empty()) return std::string("expected a file name, or - for standard input");
    o.files_from = std::string(v);
    return std::nullopt;
}
ApplyResult set_null(Options& o, std::string_view) {
    o.null_separated = true;
    return std::nullopt;
}
ApplyResult set_skip_existing(Options& o, std::string_view) {
    o.skip_existing = true;
    return std::nullopt;
}
ApplyResult set_json(Options& o, std::string_view) {
    o.json = true;
    return std::nullopt;
}
ApplyResult set_verbose(Options& o, std::string_view) {
    o.verbose = true;
    return std::nullopt;
}
ApplyResult set_jobs(Options& o, std::string_view v) {
    const auto j = parse_int(v, 0, kMaxJobs);
    if (!j) return std::string("expected a number from 0 (one per usable processor) to 1024");
    o.jobs = *j;
    return std::nullopt;
}
ApplyResult set_quiet(Options& o, std::string_view) {
    o.quiet = true;
    return std::nullopt;
}
ApplyResult set_password(Options& o, std::string_view v) {
    o.job.load.password = std::string(v);
    return std::nullopt;
}
ApplyResult set_password_file(Options& o, std::string_view v) {
    o.job.load.password = read_password_file(std::string(v));
    if (!o.job.load.password) return "cannot read the password file";
    return std::nullopt;
}
ApplyResult set_decrypt(Options& o, std::string_view) {
    o.job.scale.decrypt_output = true;
    return std::nullopt;
}
ApplyResult set_strict(Options& o, std::string_view) {
    o.job.strict = true;
    return std::nullopt;
}
ApplyResult set_nothing(Options&, std::string_view) {
    return std::nullopt;
}

// In the order the help lists them.
const OptionRow kRows[] = {
    {"grid", 0, "CxR", kNup, "C columns and R rows of pages on each sheet: 2x1, 2x2, 4x4",
     set_grid},
    {"paper", 0, "NAME", kPlaced,
     "a paper by name, in any case: a4, A4L (landscape), us-letter, a5paper, C5; --paper help "
     "lists them",
     set_paper},
    {"size", 0, "WxH", kPlaced,
     "a page size with units pt, mm, cm or in: 210x297mm, 21x29.7cm, 8.5x11in, 612ptx792pt",
     set_size},
    {"percent", 0, "P", kScale, "a percentage greater than zero, e.g. 50 or 141.4", set_percent},
    {"orientation", 0, "WAY", kPlaced,
     "portrait, landscape, or auto to turn the paper as each page stands (default: the paper "
     "as given; for nup and booklet, auto: the sheet turned so that the pages show largest)",
     set_orientation},
    {"shrink-only", 0, "", kPlaced, "never enlarge: a page that fits keeps its size, centred",
     set_shrink_only},
    {"no-scale", 0, "", kPlaced, "keep every page's size; only place it on the new paper",
     set_no_scale},
    {"align", 0, "WHERE", kPlaced,
     "center (default), top, bottom, left, right, top-left, top-right, bottom-left or "
     "bottom-right",
     set_align},
    {"margin", 0, "LEN", kPlaced,
     "room kept free at the paper's edges: one length, or four as top,right,bottom,left "
     "(10mm, 0.5in,0,0.5in,0)",
     set_margin},
    {"gap", 0, "LEN", kSheets, "room between the cells of a sheet (default 0)", set_gap},
    {"frame", 0, "", kSheets, "draw a thin line around each cell that holds a page", set_frame},
    {"order", 0, "ORDER", kNup,
     "how the cells fill: row-first (default: left to right, then down), column-first, or "
     "right-to-left",
     set_order},
    {"duplex", 0, "EDGE", kBooklet,
     "long (default) or short: the edge the printer turns the sheet on; short turns the back "
     "sides upside down",
     set_duplex},
    {"binding", 0, "SIDE", kBooklet,
     "left (default) or right (for right-to-left scripts): the side the booklet opens on",
     set_binding},
    {"signature", 0, "N", kBooklet,
     "fold the sheets in signatures of N sheets each (4N pages), for thick books", set_signature},
    {"box", 0, "BOX", kPlaced | kScale,
     "the page box placed: crop (default; the visible area), media, trim, bleed or art", set_box},
    {"pages", 0, "RANGE", kAnyCommand,
     "only these pages, in this order: 1-3,7,10-z (z is the last page)", set_pages},
    {"dry-run", 0, "", kPlaced,
     "print where each page goes (its scale, turn and place on the paper, and its sheet and "
     "cell); write nothing",
     set_dry_run},
    {"plain", 0, "", kWriting,
     "only the pages' pictures, exactly as the library writes them (no links, outlines, forms "
     "or metadata)",
     set_plain},
    {"annotations", 0, "HOW", kWriting,
     "live (default: kept on the new page, geometry mapped), flatten (drawn into the page) or "
     "drop",
     set_annotations},
    {"drop", 0, "PARTS", kWriting,
     "leave parts out: any of outlines, labels, metadata, attachments, comma-separated", set_drop,
     true},
    {"report", 0, "FILE", kWriting,
     "write one JSON line per input to FILE (- for standard output): what was kept, what was "
     "left out and why",
     set_report},
    {"page", 0, "N", kSize, "the page to report (default 1)", set_page},
    {"all", 0, "", kSize, "report every page", set_all},
    {"output", 'o', "OUT", kWriting,
     "write the single input's result to OUT (- for standard output)", set_output},
    {"outdir", 0, "DIR", kWriting,
     "write each result to DIR/<input's file name>; a folder given as an input has its tree "
     "mirrored under DIR; DIR is created when missing",
     set_outdir},
    {"suffix", 0, "TEXT", kWriting,
     "write each result beside its input, TEXT put between name and .pdf: -a4 or a4 makes "
     "a.pdf a-a4.pdf, _a4 a_a4.pdf (a TEXT that starts with a letter or digit gets a '-')",
     set_suffix},
    {"files-from", 0, "FILE", kAnyCommand,
     "read more input names from FILE (- for standard input), one per line", set_files_from},
    {"null", '0', "", kAnyCommand,
     "the names of --files-from are separated by NUL bytes (as find -print0 writes them)",
     set_null},
    {"skip-existing", 0, "", kWriting, "leave outputs that exist already alone (for re-runs)",
     set_skip_existing},
    {"password", 0, "PW", kAnyCommand,
     "the user or owner password of encrypted inputs (without it, the empty user password)",
     set_password},
    {"password-file", 0, "FILE", kAnyCommand, "the same, read from the first line of FILE",
     set_password_file},
    {"decrypt", 0, "", kWriting,
     "write encrypted inputs unencrypted (by default the output keeps the input's encryption, "
     "passwords and permissions)",
     set_decrypt},
    {"strict", 0, "", kAnyCommand,
     "fail on a damaged file the command would repair (a broken page tree or outline, a rebuilt "
     "cross-reference table, a stream cut short) instead of writing or reporting it",
     set_strict},
    {"json", 0, "", kAnyCommand, "print the results as JSON lines, one object per line", set_json},
    {"verbose", 'v', "", kAnyCommand, "tell what was done with each file", set_verbose},
    {"jobs", 'j', "N", kAnyCommand,
     "files worked on at once (default, or 0: one per processor this process may use)", set_jobs},
    {"quiet", 'q', "", kAnyCommand, "no progress bar and no summary line", set_quiet},
    {"help", 'h', "", kAnyCommand, "show the help (of the command, after one)", set_nothing},
    {"version", 0, "", kAnyCommand, "show the version", set_nothing},
};

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole run and
// callers need not copy it.
std::span<const OptionRow> option_rows() {
    return kRows;
}

unsigned command_bit(Command c) {
    switch (c) {
        case Command::fit:
            return kFit;
        case Command::scale:
            return kScale;
        case Command::size:
            return kSize;
        case Command::info:
            return kInfo;
        case Command::nup:
            return kNup;
        case Command::booklet:
            return kBooklet;
    }
    return 0;
}

const char* command_name(Command c) {
    switch (c) {
        case Command::fit:
            return "fit";
        case Command::scale:
            return "scale";
        case Command::size:
            return "size";
        case Command::info:
            return "info";
        case Command::nup:
            return "nup";
        case Command::booklet:
            return "booklet";
    }
    return "";
}

namespace {

template <class T, std::size_t N>
std::vector<std::string_view> words_of(const std::array<std::pair<std::string_view, T>, N>& table) {
    std::vector<std::string_view> out;
    for (const auto& entry : table) out.push_back(entry.first);
    return out;
}

}  // namespace

std::vector<std::string_view> value_words(const OptionRow& row) {
    if (row.name == "orientation") return words_of(kOrientations);
    if (row.name == "align") return words_of(kAnchors);
    if (row.name == "box") return words_of(kBoxes);
    if (row.name == "annotations") return words_of(kAnnotationModes);
    if (row.name == "drop") return words_of(kDropParts);
    if (row.name == "order") return words_of(kOrders);
    if (row.name == "duplex") return words_of(kDuplexes);
    if (row.name == "binding") return words_of(kBindings);
    return {};
}

}  // namespace vellix::cli
