// The command-line grammar of the vellix command.
#include "args.h"

#include <array>
#include <limits>
#include <optional>
#include <string_view>

#include "password_file.h"
#include "units.h"

namespace vellix::cli {
namespace {

constexpr int kMaxJobs = 1024;

enum class Opt {
    paper,
    size,
    percent,
    page,
    all,
    output,
    outdir,
    jobs,
    quiet,
    help,
    version,
    password,
    password_file,
    decrypt,
};

// Which commands an option belongs to.
constexpr unsigned kFit = 1, kScale = 2, kSize = 4, kAny = 7;

struct OptSpec {
    std::string_view name;
    char short_name;  // 0 for none
    bool takes_value;
    unsigned commands;
    Opt id;
};

constexpr std::array<OptSpec, 14> kOpts = {{
    {"paper", 0, true, kFit, Opt::paper},
    {"size", 0, true, kFit, Opt::size},
    {"percent", 0, true, kScale, Opt::percent},
    {"page", 0, true, kSize, Opt::page},
    {"all", 0, false, kSize, Opt::all},
    {"output", 'o', true, kFit | kScale, Opt::output},
    {"outdir", 0, true, kFit | kScale, Opt::outdir},
    {"jobs", 'j', true, kAny, Opt::jobs},
    {"quiet", 'q', false, kAny, Opt::quiet},
    {"help", 'h', false, kAny, Opt::help},
    {"version", 0, false, kAny, Opt::version},
    {"password", 0, true, kAny, Opt::password},
    {"password-file", 0, true, kAny, Opt::password_file},
    {"decrypt", 0, false, kFit | kScale, Opt::decrypt},
}};

const OptSpec* find_long(std::string_view name) {
    for (const auto& o : kOpts)
        if (o.name == name) return &o;
    return nullptr;
}

const OptSpec* find_short(char c) {
    for (const auto& o : kOpts)
        if (o.short_name != 0 && o.short_name == c) return &o;
    return nullptr;
}

unsigned command_bit(Command c) {
    switch (c) {
        case Command::fit:
            return kFit;
        case Command::scale:
            return kScale;
        case Command::size:
            return kSize;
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
    }
    return "";
}

std::string quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

class Parser {
  public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    ParsedArgs run() {
        if (args_.empty()) return fail("no command given");
        const std::string& first = args_[0];
        if (first == "--help" || first == "-h" || first == "help")
            return kind(ParsedArgs::Kind::help);
        if (first == "--version") return kind(ParsedArgs::Kind::version);
        if (first == "fit") {
            out_.options.command = Command::fit;
        } else if (first == "scale") {
            out_.options.command = Command::scale;
        } else if (first == "size") {
            out_.options.command = Command::size;
        } else if (!first.empty() && first[0] == '-') {
            return fail("a command comes first: fit, scale or size (got option " + quoted(first) +
                        ")");
        } else {
            return fail("unknown command " + quoted(first) + " (expected fit, scale or size)");
        }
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

    ParsedArgs fail(std::string msg) {
        out_.kind = ParsedArgs::Kind::usage_error;
        out_.error = std::move(msg);
        return out_;
    }

    void stop(std::string msg) {
        fail(std::move(msg));
        done_ = true;
    }

    void long_option(std::string_view body) {
        const auto eq = body.find('=');
        const std::string_view name = body.substr(0, eq);
        const OptSpec* opt = find_long(name);
        if (!opt) return stop("unknown option " + quoted("--" + std::string(name)));
        const std::string shown = "--" + std::string(name);
        if (eq != std::string_view::npos) {
            if (!opt->takes_value) return stop("option " + quoted(shown) + " takes no value");
            return apply(*opt, shown, body.substr(eq + 1));
        }
        if (!opt->takes_value) return apply(*opt, shown, {});
        if (i_ + 1 >= args_.size()) return stop("option " + quoted(shown) + " needs a value");
        apply(*opt, shown, args_[++i_]);
    }

    // A cluster such as -q, -j4, -qj 4 or -oOUT.
    void short_options(std::string_view body) {
        for (std::size_t k = 0; k < body.size() && !done_; ++k) {
            const OptSpec* opt = find_short(body[k]);
            const std::string shown = std::string("-") + body[k];
            if (!opt) return stop("unknown option " + quoted(shown));
            if (!opt->takes_value) {
                apply(*opt, shown, {});
                continue;
            }
            if (k + 1 < body.size()) return apply(*opt, shown, body.substr(k + 1));
            if (i_ + 1 >= args_.size()) return stop("option " + quoted(shown) + " needs a value");
            return apply(*opt, shown, args_[++i_]);
        }
    }

    void apply(const OptSpec& opt, const std::string& shown, std::string_view value) {
        Options& o = out_.options;
        if (opt.id == Opt::help) {
            out_.kind = ParsedArgs::Kind::help;
            done_ = true;
            return;
        }
        if (opt.id == Opt::version) {
            out_.kind = ParsedArgs::Kind::version;
            done_ = true;
            return;
        }
        if ((opt.commands & command_bit(o.command)) == 0)
            return stop("option " + quoted(shown) + " does not apply to " +
                        quoted(command_name(o.command)));
        const auto bad_value = [&](const char* expected) {
            stop("invalid value " + quoted(value) + " for " + shown + ": expected " + expected);
        };
        switch (opt.id) {
            case Opt::paper:
                if (!(o.paper = parse_paper(value)))
                    return bad_value("a4, letter, a3, a5 or legal");
                break;
            case Opt::size:
                if (!(o.box = parse_box(value)))
                    return bad_value(
                        "WxH greater than zero, in pt (default), mm or in, e.g. 210x297mm");
                break;
            case Opt::percent:
                if (!(o.percent = parse_percent(value)))
                    return bad_value("a number greater than zero, e.g. 50 or 141.4");
                break;
            case Opt::page:
                if (!(o.page = parse_int(value, 1, std::numeric_limits<int>::max())))
                    return bad_value("a page number from 1");
                break;
            case Opt::jobs: {
                const auto j = parse_int(value, 1, kMaxJobs);
                if (!j) return bad_value("a number from 1 to 1024");
                o.jobs = *j;
                break;
            }
            case Opt::all:
                o.all_pages = true;
                break;
            case Opt::output:
                o.out = std::string(value);
                break;
            case Opt::outdir:
                o.outdir = std::string(value);
                break;
            case Opt::quiet:
                o.quiet = true;
                break;
            case Opt::password:
                o.password = std::string(value);
                break;
            case Opt::password_file:
                if (!(o.password = read_password_file(std::string(value))))
                    return stop("cannot read the password file " + quoted(value));
                break;
            case Opt::decrypt:
                o.decrypt = true;
                break;
            case Opt::help:
            case Opt::version:
                break;
        }
    }

    ParsedArgs check() {
        const Options& o = out_.options;
        if (o.inputs.empty()) return fail("no input files");
        switch (o.command) {
            case Command::fit:
                if (o.paper && o.box) return fail("--paper and --size exclude each other");
                if (!o.paper && !o.box) return fail("fit needs --paper NAME or --size WxH");
                break;
            case Command::scale:
                if (!o.percent) return fail("scale needs --percent P");
                break;
            case Command::size:
                if (o.page && o.all_pages) return fail("--page and --all exclude each other");
                return kind(ParsedArgs::Kind::run);
        }
        const std::string cmd = command_name(o.command);
        if (o.out && o.outdir) return fail("-o and --outdir exclude each other");
        if (!o.out && !o.outdir)
            return fail(cmd + " needs -o OUT (one input) or --outdir DIR (any number of inputs)");
        if (o.out && o.inputs.size() > 1)
            return fail("-o names one output but there are " + std::to_string(o.inputs.size()) +
                        " inputs; use --outdir DIR");
        return kind(ParsedArgs::Kind::run);
    }

    const std::vector<std::string>& args_;
    std::size_t i_ = 0;
    bool ended_ = false;  // after "--" everything is an input
    bool done_ = false;   // an error, --help or --version decided the outcome
    ParsedArgs out_;
};

}  // namespace

ParsedArgs parse_args(const std::vector<std::string>& args) {
    return Parser(args).run();
}

}  // namespace vellix::cli
