// The completion scripts: per command the options it takes, per option what
// its value is (a file, a folder, one of a few words, or free), all from the
// option table and the paper table.
#include "completion.h"

#include <vector>

#include "option_table.h"
#include "paper_names.h"

namespace vellix::cli {
namespace {

constexpr Command kCommands[] = {Command::fit,  Command::scale, Command::size,
                                 Command::info, Command::nup,   Command::booklet};
constexpr std::string_view kShells = "bash zsh fish";

enum class ValueKind { none, file, folder, words, free };

ValueKind kind_of(const OptionRow& r) {
    if (r.value.empty()) return ValueKind::none;
    if (r.name == "paper" || !value_words(r).empty()) return ValueKind::words;
    if (r.value == "DIR") return ValueKind::folder;
    if (r.value == "FILE" || r.value == "OUT") return ValueKind::file;
    return ValueKind::free;
}

std::vector<std::string> words_for(const OptionRow& r) {
    std::vector<std::string> out;
    if (r.name == "paper") {
        out.emplace_back("help");
        for (const NamedPaper& p : named_papers()) out.emplace_back(p.name);
        for (const NamedPaper& p : named_papers()) out.push_back(std::string(p.name) + "-l");
        return out;
    }
    for (const std::string_view w : value_words(r)) out.emplace_back(w);
    return out;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out.append(out.empty() ? "" : " ").append(w);
    return out;
}

// "-o|--output" for a shell case pattern.
std::string pattern(const OptionRow& r) {
    std::string p = "--" + std::string(r.name);
    if (r.short_name) p = std::string("-") + r.short_name + "|" + p;
    return p;
}

std::string options_of(Command c) {
    std::vector<std::string> names;
    for (const OptionRow& r : option_rows())
        if (r.commands & command_bit(c)) names.push_back("--" + std::string(r.name));
    return joined(names);
}

std::string command_names() {
    std::vector<std::string> names;
    for (const Command c : kCommands) names.emplace_back(command_name(c));
    return joined(names);
}

// Shell case arms for the option before the cursor; make(kind, words) gives
// the arm's body.
template <class Make>
std::string value_arms(const Make& make, std::string_view indent) {
    std::string out;
    for (const OptionRow& r : option_rows()) {
        const ValueKind k = kind_of(r);
        if (k == ValueKind::none) continue;
        out.append(indent).append(pattern(r)).append(") ").append(make(k, joined(words_for(r))));
        out.append(" ;;\n");
    }
    return out;
}

std::string bash_script() {
    std::string s =
        "# bash completion for vellix, made by `vellix --completion bash` from the command's\n"
        "# option table.\n"
        "_vellix()\n{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local cmd=${COMP_WORDS[1]} opts\n"
        "    COMPREPLY=()\n"
        "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
        "        COMPREPLY=($(compgen -W \"" +
        command_names() +
        " help --help --version --completion\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case $cmd in\n"
        "        help) COMPREPLY=($(compgen -W \"" +
        command_names() +
        "\" -- \"$cur\")); return ;;\n"
        "        --completion) COMPREPLY=($(compgen -W \"" +
        std::string(kShells) +
        "\" -- \"$cur\")); return ;;\n"
        "    esac\n"
        "    case $prev in\n";
    s += value_arms(
        [](ValueKind k, const std::string& words) -> std::string {
            switch (k) {
                case ValueKind::words:
                    return "COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\")); return";
                case ValueKind::folder:
                    return "COMPREPLY=($(compgen -d -- \"$cur\")); return";
                case ValueKind::file:
                    return "COMPREPLY=($(compgen -f -- \"$cur\")); return";
                default:
                    return "return";
            }
        },
        "        ");
    s += "    esac\n    case $cmd in\n";
    for (const Command c : kCommands)
        s += "        " + std::string(command_name(c)) + ") opts=\"" + options_of(c) + "\" ;;\n";
    s += "        *) return ;;\n    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    COMPREPLY=($(compgen -f -X '!*.[pP][dD][fF]' -- \"$cur\") $(compgen -d -S / -- "
         "\"$cur\"))\n"
         "}\n"
         "complete -o filenames -F _vellix vellix\n";
    return s;
}

std::string zsh_script() {
    std::string s =
        "#compdef vellix\n"
        "# zsh completion for vellix, made by `vellix --completion zsh` from the command's\n"
        "# option table.\n\n"
        "_vellix() {\n"
        "  if (( CURRENT == 2 )); then\n"
        "    compadd -- " +
        command_names() +
        " help --help --version --completion\n"
        "    return\n"
        "  fi\n"
        "  local cmd=$words[2]\n"
        "  case $cmd in\n"
        "    help) compadd -- " +
        command_names() +
        "; return ;;\n"
        "    --completion) compadd -- " +
        std::string(kShells) +
        "; return ;;\n"
        "  esac\n"
        "  case $words[CURRENT-1] in\n";
    s += value_arms(
        [](ValueKind k, const std::string& words) -> std::string {
            switch (k) {
                case ValueKind::words:
                    return "compadd -- " + words + "; return";
                case ValueKind::folder:
                    return "_files -/; return";
                case ValueKind::file:
                    return "_files; return";
                default:
                    return "return";
            }
        },
        "    ");
    s += "  esac\n"
         "  if [[ $PREFIX == -* ]]; then\n"
         "    case $cmd in\n";
    for (const Command c : kCommands)
        s += "      " + std::string(command_name(c)) + ") compadd -- " + options_of(c) + " ;;\n";
    s += "    esac\n"
         "    return\n"
         "  fi\n"
         "  _files -g '*.(#i)pdf'\n"
         "}\n\n"
         "_vellix \"$@\"\n";
    return s;
}

// A text inside fish's single quotes.
std::string fish_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string fish_script() {
    std::string s =
        "# fish completion for vellix, made by `vellix --completion fish` from the command's\n"
        "# option table.\n"
        "complete -c vellix -f\n"
        "complete -c vellix -n __fish_use_subcommand -a " +
        fish_quoted(command_names() + " help") +
        "\n"
        "complete -c vellix -n __fish_use_subcommand -l help -d 'show the help'\n"
        "complete -c vellix -n __fish_use_subcommand -l version -d 'show the version'\n"
        "complete -c vellix -n __fish_use_subcommand -l completion -x -a " +
        fish_quoted(kShells) +
        " -d 'print the completion script for a shell'\n"
        "complete -c vellix -n '__fish_seen_subcommand_from help' -a " +
        fish_quoted(command_names()) + "\n";
    for (const OptionRow& r : option_rows()) {
        std::vector<std::string> cmds;
        for (const Command c : kCommands)
            if (r.commands & command_bit(c)) cmds.emplace_back(command_name(c));
        s += "complete -c vellix -n " + fish_quoted("__fish_seen_subcommand_from " + joined(cmds));
        if (r.short_name) s += std::string(" -s ") + r.short_name;
        s += " -l " + std::string(r.name);
        switch (kind_of(r)) {
            case ValueKind::none:
                break;
            case ValueKind::words:
                s += " -x -a " + fish_quoted(joined(words_for(r)));
                break;
            case ValueKind::folder:
                s += " -x -a '(__fish_complete_directories)'";
                break;
            case ValueKind::file:
                s += " -r -F";
                break;
            case ValueKind::free:
                s += " -x";
                break;
        }
        std::string_view said = r.help.substr(0, r.help.find_first_of(";:("));
        while (!said.empty() && said.back() == ' ') said.remove_suffix(1);
        s += " -d " + fish_quoted(said);
        s += "\n";
    }
    s +=
        "complete -c vellix -n 'not __fish_use_subcommand' -k -a '(__fish_complete_suffix .pdf)'\n";
    return s;
}

}  // namespace

std::optional<std::string> completion_script(std::string_view shell) {
    if (shell == "bash") return bash_script();
    if (shell == "zsh") return zsh_script();
    if (shell == "fish") return fish_script();
    return std::nullopt;
}

}  // namespace vellix::cli
