// A model of the tool's output written apart from its code, for the tests and
// the fuzz target to hold the per-line code to: lines split with std::getline,
// classified with std::regex_match and the tool's two patterns (" *#.*" and
// " *([a-z]+) *.*", ECMAScript), pieces cut with std::getline at each space.
// std::regex recurses once a character, so keep lines to a few KiB.
#pragma once

#include <string>

namespace script_parser::testing {

// Returns what the tool writes for one line, given without its line end.
std::string modelLineDivision(const std::string& line);

// Returns what the tool writes for a whole script.
std::string modelDivision(const std::string& script);

}  // namespace script_parser::testing
