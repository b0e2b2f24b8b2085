/*
 * Cuts a script into lines and answers each in turn: a comment line comes back whole, any other
 * gives its command word, if it has one, then its pieces.
 */
#include "division_model.h"

#include <regex>
#include <sstream>

namespace script_parser::testing {

std::string modelLineDivision(const std::string& line) {
  static const std::regex comment(" *#.*", std::regex::ECMAScript);
  static const std::regex command(" *([a-z]+) *.*", std::regex::ECMAScript);
  if (std::regex_match(line, comment)) return line + "\n";
  std::string out;
  std::smatch word;
  // The group takes the whole leading run of letters: "ab1 c" gives "ab", then "ab1+c+".
  if (std::regex_match(line, word, command)) out += word[1].str() + "\n";
  std::istringstream pieces(line);
  std::string piece;
  while (std::getline(pieces, piece, ' ')) out += piece + "+";
  return out + "\n";
}

std::string modelDivision(const std::string& script) {
  std::string out;
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    // A last line without LF keeps its CR.
    const bool ended_by_lf = !in.eof();
    if (ended_by_lf && !line.empty() && line.back() == '\r') line.pop_back();
    out += modelLineDivision(line);
  }
  return out;
}

}  // namespace script_parser::testing
