// Every option of the command in one table: its spellings, the commands it
// belongs to, its help line, and what it does to Options. The parser and the
// help both read it, so an option is added as one row.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace vellix::cli {

// Commands an option belongs to, as bits.
inline constexpr unsigned kFit = 1, kScale = 2, kSize = 4, kInfo = 8, kNup = 16, kBooklet = 32;
inline constexpr unsigned kSheets = kNup | kBooklet;
inline constexpr unsigned kPlaced = kFit | kSheets;  // pages fitted onto paper
inline constexpr unsigned kWriting = kFit | kScale | kSheets;
inline constexpr unsigned kAnyCommand = kWriting | kSize | kInfo;

unsigned command_bit(Command c);
const char* command_name(Command c);

// What applying a value did: nothing on success, else the reason the value
// was refused ("no unit; did you mean 8.5x11in?").
using ApplyResult = std::optional<std::string>;

struct OptionRow {
    std::string_view name;   // long name, without "--"
    char short_name;         // 0 for none
    std::string_view value;  // the value's name in the help; empty for a flag
    unsigned commands;
    std::string_view help;  // one sentence; wrapped by the help printer
    ApplyResult (*apply)(Options& o, std::string_view value);
    bool repeatable = false;  // a value option given twice is otherwise an error
};

std::span<const OptionRow> option_rows();

// The words an option's value is one of (for --align: center, top, ...);
// empty for an option whose value is free or named otherwise.
std::vector<std::string_view> value_words(const OptionRow& row);

}  // namespace vellix::cli
