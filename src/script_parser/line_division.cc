#include "line_division.h"

#include <cstring>
#include <span>
#include <string_view>

namespace script_parser {
namespace {

constexpr bool isLowercaseLetter(char c) { return c >= 'a' && c <= 'z'; }

// Returns true iff `line` holds a CR. A CR anywhere keeps both the comment
// form and the command word form from applying, because neither lets any of
// its parts take a CR.
bool holdsCarriageReturn(std::string_view line) {
  return !line.empty() && std::memchr(line.data(), '\r', line.size()) != nullptr;
}

// The LineOutput of writeLineDivisionAt: writes through a pointer into
// space the caller has checked, so it lends whatever room is wanted.
struct SpanWriter {
  char* at;
  void append(char c) { *at++ = c; }
  void append(std::string_view bytes) {
    std::memcpy(at, bytes.data(), bytes.size());
    at += bytes.size();
  }
  std::span<char> room(std::size_t wanted) const { return {at, wanted}; }
  void commit(std::size_t size) { at += size; }
};
static_assert(LineOutput<SpanWriter>);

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

char* writeLineDivisionAt(const char* line, std::size_t size,
                          char* out) {  // NOLINT(readability-non-const-parameter)
  SpanWriter writer{out};
  writeLineDivision(std::string_view(line, size), writer);
  return writer.at;
}

}  // namespace script_parser
