#include "line_division.h"

#include <cstring>

namespace script_parser {
namespace {

constexpr bool isLowercaseLetter(char c) { return c >= 'a' && c <= 'z'; }

// Returns true iff `line` holds a CR. A CR anywhere keeps both the comment
// form and the command word form from applying, because neither lets any of
// its parts take a CR.
bool holdsCarriageReturn(std::string_view line) {
  return !line.empty() && std::memchr(line.data(), '\r', line.size()) != nullptr;
}

}  // namespace

LineDivision classifyLine(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {LineKind::statement, {}};

  const char lead = line[first];
  if (lead == '#') {
    if (holdsCarriageReturn(line)) return {LineKind::statement, {}};
    return {LineKind::comment, {}};
  }
  if (!isLowercaseLetter(lead) || holdsCarriageReturn(line)) return {LineKind::statement, {}};

  std::size_t end = first + 1;
  while (end < line.size() && isLowercaseLetter(line[end])) ++end;
  return {LineKind::statement, line.substr(first, end - first)};
}

}  // namespace script_parser
