// How one script line divides, as pure functions on bytes, apart from any I/O.
//
// A line arrives without its line end. A comment line is optional spaces, a
// '#', and no CR anywhere in it; it is written back unchanged. Every other line
// is a statement line. A statement line that holds no CR and whose first
// non-space byte is a lowercase ASCII letter has a command word: the run of
// letters a-z that starts there, written on a line of its own. Then comes the
// pieces line: the statement line cut at every space, each piece followed by
// '+'. In closed form that is the line with every space turned into '+', plus
// one more '+' when the line is not empty and does not end with a space.
// Only 0x20 is a space; tabs, CR, NUL and bytes from 0x80 up are ordinary, and
// nothing depends on the locale.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "line_output.h"

namespace script_parser {

enum class LineKind { comment, statement };

struct LineDivision {
  LineKind kind;
  // The command word of a statement line; empty when it has none.
  std::string_view command_word;
};

// Returns how `line` divides. `command_word` points into `line`.
LineDivision classifyLine(std::string_view line);

// Returns true iff the pieces line of `line` has a '+' after the line's last byte.
constexpr bool piecesLineHasFinalPlus(std::string_view line) {
  return !line.empty() && line.back() != ' ';
}

// Copies `size` bytes from `from` to `to`, turning every space into '+'.
// The ranges must not overlap.
inline void copySpacesAsPlus(const char* from, std::size_t size, char* to) {
  // A plain select loop: the compiler vectorises it, and it beats searching
  // for spaces on lines where one byte in five or six is a space.
  for (std::size_t i = 0; i < size; ++i) {
    const char c = from[i];
    to[i] = c == ' ' ? '+' : c;
  }
}

// Appends `bytes` to `out` with every space turned into '+': the one place
// the rule is applied for every output of the per-line code, in as many
// pieces as `out` lends room for.
template <LineOutput Output>
void appendSpacesAsPlus(std::string_view bytes, Output& out) {
  while (!bytes.empty()) {
    const std::span<char> room = out.room(bytes.size());
    if (room.empty()) return;
    const std::size_t size = room.size() < bytes.size() ? room.size() : bytes.size();
    copySpacesAsPlus(bytes.data(), size, room.data());
    out.commit(size);
    bytes.remove_prefix(size);
  }
}

// Writes to `out` everything the tool writes for `line`: the comment echoed,
// or the command word line (when there is one) then the pieces line.
template <LineOutput Output>
void writeLineDivision(std::string_view line, Output& out) {
  const LineDivision division = classifyLine(line);
  if (division.kind == LineKind::comment) {
    out.append(line);
    out.append('\n');
    return;
  }
  if (!division.command_word.empty()) {
    out.append(division.command_word);
    out.append('\n');
  }
  appendSpacesAsPlus(line, out);
  if (piecesLineHasFinalPlus(line)) out.append('+');
  out.append('\n');
}

// Writes at `out` what writeLineDivision writes for the `size` bytes at
// `line` (at most 2 * size + 3 bytes), and returns the end of what it wrote:
// for the line kernels, whose files call nothing of the standard library.
char* writeLineDivisionAt(const char* line, std::size_t size, char* out);

}  // namespace script_parser
