// LineOutput: what the tool's output is written to, by the per-line code
// (line_division.h) and by the pass that lends its room to the line kernels
// (script_divider.cc). Two ways of writing, and no third:
//   out.append(bytes), out.append(c)  adds bytes that are at hand whole
//   out.room(wanted)                  lends free space to write in place: a
//                                     span of at least one and at most
//                                     `wanted` (not 0) bytes, or an empty
//                                     span once the output takes no more
//   out.commit(size)                  counts the first `size` bytes of the
//                                     space last lent as written (at most
//                                     its size)
// OutputBuffer is the one the tool writes to; line_division.cc writes
// through a pointer into room its caller has checked.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <string_view>

namespace script_parser {

template <typename Output>
concept LineOutput = requires(Output& out, std::string_view bytes, char c, std::size_t size) {
  { out.append(bytes) } -> std::same_as<void>;
  { out.append(c) } -> std::same_as<void>;
  { out.room(size) } -> std::same_as<std::span<char>>;
  { out.commit(size) } -> std::same_as<void>;
};

}  // namespace script_parser
