// The tool's messages to the user: one line on standard error, starting with
// the program's name, written with a single write so that it is not split
// among other processes' output.
#pragma once

#include <initializer_list>
#include <string_view>

namespace script_parser {

inline constexpr std::string_view kProgramName = "script_parser";

// Writes "script_parser: " followed by `parts` and a newline to standard error.
void printError(std::initializer_list<std::string_view> parts);

// Writes `line` and a newline to standard error, as it is.
void printErrorLine(std::string_view line);

// Returns the system's text for errno value `error`.
std::string_view systemReason(int error);

}  // namespace script_parser
