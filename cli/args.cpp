// The command-line grammar of the vellix command, driven by the option table.
#include "args.h"

#include <algorithm>
#include <string_view>

#include "arg_files.h"
#include "completion.h"
#include "nearest.h"
#include "option_table.h"

namespace vellix::cli {
namespace {

// Turns the argument list into a ParsedArgs in three stages: argument files are expanded,
// Parser::run reads the command and then walks the rest, and check applies the rules that involve
// several options. Names, values and permitted commands come from the option table, whose rows
// also store the values into the options. Problems are returned as text in the result, not thrown
// or printed. The first one found decides the outcome, and so does --help or --version, after
// which nothing further is read.
std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

std::optional<Command> command_named(std::string_view s) {
    for (const Command c : {Command::fit, Command::scale, Command::size, Command::info,
                            Command::nup, Command::booklet})
        if (s == command_name(c)) return c;
    return std::nullopt;
}

// "; did you mean '--outdir'?" for the nearest long name of the command, or
// a name it starts, when one is near enough to be a slip.
std::string suggestion(std::string_view typed, unsigned command) {
    const OptionRow* best = nullptr;
    std::size_t best_d = 0;
    for (const OptionRow& r : option_rows()) {
        // Options that the current command does not accept are not suggested.
        if ((r.commands & command) == 0) continue;
        std::size_t d = edit_distance(typed, r.name);
        // An abbreviation counts as one edit however much is missing: "annot" lacks 6 letters of
        // "annotations" but still qualifies. Under three letters a prefix says too little.
        if (typed.size() >= 3 && r.name.substr(0, typed.size()) == typed) d = 1;
        if (!best || d < best_d) best = &r, best_d = d;
    }
    // Up to two edits are accepted, or a third of the typed length if that is more: 6 letters
    // allow 2, and 9 letters allow 3. On a tie the earlier table row wins.
    if (!best || best_d > std::max<std::size_t>(2, typed.size() / 3)) return {};
    return "; did you mean " + quoted("--" + std::string(best->name)) + "?";
}

class Parser {
  public:
    Parser(const std::vector<std::string>& args, bool stdin_taken)
        : args_(args), stdin_taken_(stdin_taken) {}

    ParsedArgs run() {
        if (args_.empty()) return fail("no command given");
        const std::string& first = args_[0];
        if (first == "--help" || first == "-h") return kind(ParsedArgs::Kind::help);
        if (first == "help") {
            if (args_.size() > 1) {
                out_.help_of = command_named(args_[1]);
                if (!out_.help_of)
                    return fail("no help for " + quoted(args_[1]) +
                                " (commands: fit, scale, size, info, nup, booklet)");
            }
            return kind(ParsedArgs::Kind::help);
        }
        if (first == "--version") return kind(ParsedArgs::Kind::version);
        if (first == "--completion") {
            const auto script = args_.size() == 2 ? completion_script(args_[1]) : std::nullopt;
            if (!script) return fail("--completion takes one of bash, zsh or fish");
            out_.text = *script;
            return kind(ParsedArgs::Kind::completion);
        }
        if (const auto c = command_named(first)) {
            out_.options.command = *c;
        } else if (!first.empty() && first[0] == '-') {
            return fail(
                "a command comes first: fit, scale, size, info, nup or booklet (got option " +
                quoted(first) + ")");
        } else {
            return fail("unknown command " + quoted(first) +
                        " (expected fit, scale, size, info, nup or booklet)");
        }
        bit_ = command_bit(out_.options.command);
        for (i_ = 1; i_ < args_.size() && !done_; ++i_) {
            const std::string& a = args_[i_];
            if (ended_ || a == "-" || a.empty() || a[0] != '-') {
                out_.options.inputs.push_back(a);
            } else if (a == "--") {
                ended_ = true;
            } else if (a.rfind("--", 0) == 0) {
                long_option(std::string_view(a).substr(2));
            } else {
                short_options(std::string_view(a).substr(1));
            }
        }
        if (done_) return out_;
        return check();
    }

  private:
    ParsedArgs kind(ParsedArgs::Kind k) {
        out_.kind = k;
        return out_;
    }

    // Ends the parse when its result is returned, as run and check do. Inside the argument loop
    // stop is used instead, because there the result has to wait in out_.
    ParsedArgs fail(std::string msg) {
        out_.kind = ParsedArgs::Kind::usage_error;
        out_.error = std::move(msg);
        return out_;
    }

    void stop(std::string msg) {
        fail(std::move(msg));
        done_ = true;
    }

    const OptionRow* find_long(std::string_view name) const {
        for (const OptionRow& r : option_rows())
            if (r.name == name) return &r;
        return nullptr;
    }

    const OptionRow* find_short(char c) const {
        // Rows without a short form hold 0 there; the first test keeps a zero byte in an argument
        // from matching them.
        for (const OptionRow& r : option_rows())
            if (r.short_name != 0 && r.short_name == c) return &r;
        return nullptr;
    }

    void long_option(std::string_view body) {
        const auto eq = body.find('=');
        // Without "=" eq is npos, and substr then takes the whole body as the name.
        const std::string_view name = body.substr(0, eq);
        const OptionRow* opt = find_long(name);
        const std::string shown = "--" + std::string(name);
        if (!opt) return stop("unknown option " + quoted(shown) + suggestion(name, bit_));
        if (eq != std::string_view::npos) {
            if (opt->value.empty()) return stop("option " + quoted(shown) + " takes no value");
            // The text after "=" is passed on even if it is empty, so "--paper=" gives an empty
            // value and does not take the next argument.
            return apply(*opt, shown, body.substr(eq + 1));
        }
        if (opt->value.empty()) return apply(*opt, shown, {});
        if (i_ + 1 >= args_.size()) return stop("option " + quoted(shown) + " needs a value");
        // The next argument is taken as it stands, even if it starts with a dash; this is what
        // lets "--report -" name standard output.
        apply(*opt, shown, args_[++i_]);
    }

    // A cluster such as -q, -j4, -qj 4 or -oOUT.
    void short_options(std::string_view body) {
        for (std::size_t k = 0; k < body.size() && !done_; ++k) {
            const OptionRow* opt = find_short(body[k]);
            const std::string shown = std::string("-") + body[k];
            if (!opt) {
                // "-paper" is most likely --paper with one dash too few.
                if (body.size() > 1) {
                    const std::string hint =
                        find_long(body) ? "; did you mean " + quoted("--" + std::string(body)) + "?"
                                        : suggestion(body, bit_);
                    if (!hint.empty())
                        return stop("unknown option " + quoted("-" + std::string(body)) + hint);
                }
                return stop("unknown option " + quoted(shown));
            }
            if (opt->value.empty()) {
                apply(*opt, shown, {});
                continue;
            }
            if (k + 1 < body.size()) return apply(*opt, shown, body.substr(k + 1));
            if (i_ + 1 >= args_.size()) return stop("option " + quoted(shown) + " needs a value");
            return apply(*opt, shown, args_[++i_]);
        }
    }

    void apply(const OptionRow& opt, const std::string& shown, std::string_view value) {
        if (opt.name == "help") {
            out_.kind = ParsedArgs::Kind::help;
            out_.help_of = out_.options.command;
            done_ = true;
            return;
        }
        if (opt.name == "version") {
            out_.kind = ParsedArgs::Kind::version;
            done_ = true;
            return;
        }
        if ((opt.commands & bit_) == 0)
            return stop("option " + quoted(shown) + " does not apply to " +
                        quoted(command_name(out_.options.command)));
        if (opt.name == "paper" && value == "help") {
            out_.kind = ParsedArgs::Kind::paper_list;
            done_ = true;
            return;
        }
        const auto row = static_cast<std::size_t>(&opt - option_rows().data());
        if (seen_.size() < option_rows().size()) seen_.assign(option_rows().size(), false);
        if (seen_[row] && !opt.value.empty() && !opt.repeatable)
            return stop("option " + quoted(shown) + " is given twice");
        seen_[row] = true;
        if (auto why = opt.apply(out_.options, value))
            return stop(shown + " " + std::string(value) + ": " + *why);
    }

    // The names of --files-from after those of the command line. A listed
    // "-" is a file of that name, not standard input.
    std::optional<std::string> add_listed_inputs() {
        Options& o = out_.options;
        if (!o.files_from) {
            if (o.null_separated)
                return "--null tells how --files-from separates names; give --files-from";
            return std::nullopt;
        }
        if (*o.files_from == "-") {
            if (stdin_taken_)
                return "standard input is read once: by @- or by --files-from -, not both";
            if (std::count(o.inputs.begin(), o.inputs.end(), "-") > 0)
                return "standard input is read once: by --files-from - or as the input -, not both";
        }
        NameList list = read_name_list(*o.files_from, o.null_separated);
        if (!list.error.empty()) return list.error;
        for (std::string& name : list.names)
            o.inputs.push_back(name == "-" ? "./-" : std::move(name));
        return std::nullopt;
    }

    // A folder among the command line's inputs stands for the PDF files in
    // its tree.
    std::optional<std::string> add_folder_inputs() {
        Options& o = out_.options;
        std::vector<std::string> inputs, folders;
        for (std::string& in : o.inputs) {
            if (!is_folder(in)) {
                inputs.push_back(std::move(in));
                folders.emplace_back();
                continue;
            }
            // "scans/" and "scans" name one folder, and its files the same way.
            while (in.size() > 1 && in.back() == '/') in.pop_back();
            const std::size_t before = inputs.size();
            if (auto why = list_folder_pdfs(in, inputs)) return why;
            if (inputs.size() == before) empty_folder_ = in;
            folders.resize(inputs.size(), in);
        }
        o.inputs = std::move(inputs);
        o.input_folders = std::move(folders);
        return std::nullopt;
    }

    ParsedArgs check() {
        // Folders of the command line only: a listed folder (as find lists
        // them beside their files) is no input.
        if (auto why = add_folder_inputs()) return fail(std::move(*why));
        if (auto why = add_listed_inputs()) return fail(std::move(*why));
        const Options& o = out_.options;
        out_.options.input_folders.resize(o.inputs.size());
        if (o.inputs.empty() && empty_folder_)
            return fail("no input files (no PDF file in " + quoted(*empty_folder_) + ")");
        if (o.inputs.empty())
            return fail(o.files_from
                            ? "no input files (the list " + quoted(*o.files_from) + " is empty)"
                            : std::string("no input files"));
        const auto stdin_inputs = std::count(o.inputs.begin(), o.inputs.end(), "-");
        if (stdin_inputs > 1) return fail("standard input (-) can be read only once");
        if (stdin_inputs > 0 && stdin_taken_)
            return fail("standard input is read once: by @- or as the input -, not both");
        switch (o.command) {
            case Command::fit:
                if (o.paper && o.size) return fail("--paper and --size exclude each other");
                if (!o.paper && !o.size) return fail("fit needs --paper NAME or --size WxH");
                if (o.job.scale.no_scale && o.job.scale.shrink_only)
                    return fail("--no-scale and --shrink-only exclude each other");
                if (o.dry_run) return kind(ParsedArgs::Kind::run);
                break;
            case Command::scale:
                if (!o.percent) return fail("scale needs --percent P");
                break;
            case Command::nup:
            case Command::booklet: {
                const std::string cmd = command_name(o.command);
                if (o.command == Command::nup && !o.grid_given)
                    return fail("nup needs --grid CxR (such as 2x1)");
                if (o.paper && o.size) return fail("--paper and --size exclude each other");
                if (!o.paper && !o.size) return fail(cmd + " needs --paper NAME or --size WxH");
                if (o.job.scale.no_scale && o.job.scale.shrink_only)
                    return fail("--no-scale and --shrink-only exclude each other");
                if (o.dry_run) return kind(ParsedArgs::Kind::run);
                break;
            }
            case Command::size:
                if (o.page && o.all_pages) return fail("--page and --all exclude each other");
                if (o.page && o.job.pages) return fail("--page and --pages exclude each other");
                return kind(ParsedArgs::Kind::run);
            case Command::info:
                return kind(ParsedArgs::Kind::run);
        }
        const JobOptions& j = o.job;
        if (j.plain && (j.annotations || j.drop_outlines || j.drop_labels || j.drop_metadata ||
                        j.drop_attachments))
            return fail(
                "--plain keeps nothing beside the pages; it excludes --annotations and "
                "--drop");
        if (o.report && *o.report == "-" && o.out && *o.out == "-")
            return fail("--report - and -o - would both write to standard output");
        // Two lines of each file, and two summaries, in one stream.
        if (o.report && *o.report == "-" && o.json)
            return fail(
                "--report - and --json would both write JSON lines to standard output; "
                "give --report a file");
        const std::string cmd = command_name(o.command);
        const int targets = (o.out ? 1 : 0) + (o.outdir ? 1 : 0) + (o.suffix ? 1 : 0);
        if (targets > 1) return fail("-o, --outdir and --suffix exclude each other");
        if (targets == 0)
            return fail(cmd +
                        " needs -o OUT (one input), --outdir DIR or --suffix TEXT (any number of "
                        "inputs)");
        if (o.out && o.inputs.size() > 1)
            return fail("-o names one output but there are " + std::to_string(o.inputs.size()) +
                        " inputs; use --outdir DIR or --suffix TEXT");
        if (o.suffix && stdin_inputs > 0)
            return fail("--suffix names outputs beside their inputs; standard input has none");
        return kind(ParsedArgs::Kind::run);
    }

    const std::vector<std::string>& args_;
    bool stdin_taken_ = false;                 // an @- read standard input
    std::optional<std::string> empty_folder_;  // a folder input without PDF files
    std::size_t i_ = 0;
    unsigned bit_ = 0;
    bool ended_ = false;  // after "--" everything is an input
    bool done_ = false;   // an error, --help or --version decided the outcome
    std::vector<bool> seen_;
    ParsedArgs out_;
};

}  // namespace

ParsedArgs parse_args(const std::vector<std::string>& args) {
    const ExpandedArgs expanded = expand_arg_files(args);
    if (!expanded.error.empty()) {
        ParsedArgs p;
        p.error = expanded.error;
        return p;
    }
    return Parser(expanded.args, expanded.read_stdin).run();
}

}  // namespace vellix::cli
