// The help texts, with examples.
#include "help.h"

#include <string_view>

#include "batch.h"
#include "option_table.h"

namespace vellix::cli {
namespace {

// Builds the help as one string, either for one command or for the whole program. Fixed texts come
// from the command table and the common block; option lines are drawn from the option table,
// filtered by a mask of command bits. Summaries and option descriptions pass through one word
// wrapper, while usage lines, examples and the common block are copied as they stand, so their
// line breaks are set by hand.
constexpr std::size_t kHelpColumn = 24;
constexpr std::size_t kHelpWidth = 79;

// The summary is stored without a full stop, which a command's own page adds and the command list
// leaves out. The examples carry their own line ends.
struct CommandHelp {
    Command command;
    std::string_view usage;
    std::string_view summary;
    std::string_view examples;
};

constexpr CommandHelp kCommands[] = {
    {Command::fit,
     "vellix fit (--paper NAME | --size WxH) (-o OUT | --outdir DIR | --suffix TEXT) "
     "IN...",
     "fit every page, in proportion, on new paper of a named or given size",
     "  vellix fit --paper a4 -o report-a4.pdf report.pdf\n"
     "  vellix fit --paper a4 --orientation auto --suffix a4 slides/*.pdf\n"
     "  vellix fit --paper letter --shrink-only --align top --margin 0.5in -o out.pdf in.pdf\n"
     "  vellix fit --size 21x29.7cm --box media --pages 1-3,z --outdir a4/ scans/*.pdf\n"
     "  vellix fit --paper a5-l --no-scale --dry-run in.pdf\n"
     "  cat in.pdf | vellix fit --paper a4 -o - - > out.pdf\n"},
    {Command::scale, "vellix scale --percent P (-o OUT | --outdir DIR | --suffix TEXT) IN...",
     "scale every page by a percentage; each new page grows or shrinks with it",
     "  vellix scale --percent 50 -o half.pdf poster.pdf\n"
     "  vellix scale --percent 141.4 --skip-existing --outdir big/ --json *.pdf\n"},
    {Command::nup,
     "vellix nup --grid CxR (--paper NAME | --size WxH) (-o OUT | --outdir DIR) IN...",
     "put several pages on each sheet, a grid of C columns and R rows, each page fitted into "
     "its cell with its links, bookmarks and fields",
     "  vellix nup --grid 2x1 --paper a4 -o handout.pdf slides.pdf\n"
     "  vellix nup --grid 2x2 --paper letter --margin 10mm --gap 5mm --frame -o four.pdf in.pdf\n"
     "  vellix nup --grid 3x2 --paper a3 --order column-first --dry-run in.pdf\n"},
    {Command::booklet,
     "vellix booklet (--paper NAME | --size WxH) (-o OUT | --outdir DIR | --suffix TEXT) IN...",
     "impose the pages as a saddle-stitched booklet: two pages a side, in the order that reads "
     "1 to N once the printed sheets are folded, blank pages added at the end",
     "  vellix booklet --paper a4 -o booklet.pdf a5-pages.pdf\n"
     "  vellix booklet --paper a3 --duplex short --signature 4 -o book.pdf novel.pdf\n"
     "  vellix booklet --paper a4 --binding right -o kitab.pdf in.pdf\n"},
    {Command::size, "vellix size [--page N | --all | --pages RANGE] [options] IN...",
     "print each page's visible size (after its rotation) and the paper it matches, as JSON "
     "lines",
     "  vellix size report.pdf\n"
     "  vellix size --all --quiet *.pdf > sizes.jsonl\n"},
    {Command::info, "vellix info [--pages RANGE] [--json] [options] IN...",
     "describe each file and page: boxes, rotation, size, paper, annotations, links, outline, "
     "fields",
     "  vellix info report.pdf\n"
     "  vellix info --json --pages 1 *.pdf\n"},
};

// Appends text wrapped at kHelpWidth, continuation lines indented to column.
void append_wrapped(std::string& out, std::string_view text, std::size_t column, std::size_t used) {
    // The caller says how many characters the current line already holds, since out may end in the
    // middle of a line.
    std::size_t at = used;
    bool first = true;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // The 1 is the space before the word: at position 70 a word of 8 ends at 79 and stays, a
        // word of 9 wraps. The first word on a line is exempt, so one longer than the width is
        // written whole instead of wrapping again and again.
        if (!first && at + 1 + word.size() > kHelpWidth) {
            out += '\n';
            out.append(column, ' ');
            at = column;
            // Marks the line as empty, so the word that follows the indent gets no extra space.
            first = true;
        }
        if (!first) {
            out += ' ';
            ++at;
        }
        out.append(word);
        at += word.size();
        first = false;
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    out += '\n';
}

void append_options(std::string& out, unsigned commands) {
    for (const OptionRow& r : option_rows()) {
        if ((r.commands & commands) == 0) continue;
        std::string head = "  ";
        if (r.short_name) head.append("-").append(1, r.short_name).append(", ");
        head.append("--").append(r.name);
        if (!r.value.empty()) head.append(" ").append(r.value);
        out += head;
        if (head.size() + 2 > kHelpColumn) {
            out += '\n';
            out.append(kHelpColumn, ' ');
        } else {
            out.append(kHelpColumn - head.size(), ' ');
        }
        std::string help(r.help);
        // What the default is on this machine, under this process's limits.
        if (r.name == "jobs" && help.ends_with(')'))
            help.insert(help.size() - 1, ", here " + std::to_string(default_jobs()));
        append_wrapped(out, help, kHelpColumn, kHelpColumn);
    }
}

// The closing paragraphs, each for the commands it concerns.
struct Paragraph {
    unsigned commands;
    std::string_view text;
};

constexpr Paragraph kCommon[] = {
    {kAnyCommand,
     R"(Options take their value as --opt value or --opt=value; "--" ends the options,
so a file named -x.pdf is given as: vellix size -- -x.pdf. An argument @FILE
stands for the lines of FILE, one argument per line (@- reads standard
input); --files-from FILE adds the input names FILE lists. An input - is
standard input, and a folder stands for the PDF files in its tree.
)"},
    {kWriting,
     R"(What the new file keeps: every page's drawing (content, fonts, images) and
its rotation (built into the page); its annotations, links and form fields
live, moved and scaled with the page; bookmarks and destinations pointing at
the new pages; page labels, metadata, viewer settings, attachments and the
structure tree of tagged files (with --pages, the elements of the pages
written). It leaves out article threads (--report says what was left out).
--plain writes the pages only, with visible annotations drawn in place,
exactly as the library does. An input is never changed, and an output is
replaced only by a complete new file: a file that fails, or a run that is
interrupted, leaves its output path as it was. An
output that would replace an input, or that two inputs would both write, is
refused. --outdir mirrors the tree of a folder given as an input.
)"},
    {kSize | kInfo,
     R"(Inputs are only read; nothing is written.
)"},
    {kAnyCommand,
     R"(Failures are reported as "vellix: FILE: reason" on standard error and the
other files go on; a batch of more than one file ends with a summary line.

Exit status: 0 when every file succeeded, 1 when any failed, 2 for a usage
error, 128 + the signal's number when interrupted (130 for Ctrl-C).
)"},
};

std::string common_text(unsigned commands) {
    std::string out;
    for (const Paragraph& p : kCommon) {
        if ((p.commands & commands) == 0) continue;
        if (!out.empty()) out += '\n';
        out.append(p.text);
    }
    return out;
}

}  // namespace

std::string help_text(std::optional<Command> command) {
    std::string out;
    if (command) {
        for (const CommandHelp& c : kCommands) {
            if (c.command != *command) continue;
            out.append("Usage: ").append(c.usage).append("\n\n");
            append_wrapped(out, std::string(c.summary) + ".", 0, 0);
            out.append("\nOptions:\n");
            append_options(out, command_bit(c.command));
            if ((command_bit(c.command) & kPlaced) != 0)
                append_wrapped(out,
                               "Paper names (vellix fit --paper help lists their sizes): " +
                                   paper_names() + ".",
                               0, 0);
            out.append("\n")
                .append(common_text(command_bit(c.command)))
                .append("\nExamples:\n")
                .append(c.examples);
        }
        return out;
    }
    out += "Usage: ";
    for (const CommandHelp& c : kCommands)
        out.append(c.command == Command::fit ? "" : "       ").append(c.usage).append("\n");
    out +=
        "\nRescale the pages of PDF files, put several on a sheet, or report page "
        "sizes.\n\nCommands:\n";
    for (const CommandHelp& c : kCommands) {
        std::string head = "  ";
        head.append(command_name(c.command));
        head.append(9 - head.size(), ' ');
        out += head;
        append_wrapped(out, c.summary, 9, 9);
    }
    out += "\nOptions (see vellix COMMAND --help for each command's):\n";
    append_options(out, kAnyCommand);
    append_wrapped(out, "Paper names: " + paper_names() + ".", 0, 0);
    out +=
        "\nvellix --completion bash|zsh|fish prints the shell's completion script (installed\n"
        "with the command).\n";
    out.append("\n").append(common_text(kAnyCommand)).append("\nExamples:\n");
    for (const CommandHelp& c : kCommands) out.append(c.examples);
    return out;
}

}  // namespace vellix::cli
