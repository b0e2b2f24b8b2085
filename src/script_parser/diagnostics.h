// The tool's messages to the user: one line on standard error, starting with
// the program's name, written with a single write so that it is not split
// among other processes' output.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace script_parser {

inline constexpr std::string_view kProgramName = "script_parser";

// Writes "script_parser: " followed by `parts` and a newline to standard error.
void printError(std::initializer_list<std::string_view> parts);

// Writes `line` and a newline to standard error, as it is.
void printErrorLine(std::string_view line);

// A count written in decimal, without allocating (messages are written when
// memory has run out), from 0 up to the largest 64-bit count.
class DecimalText {
 public:
  explicit DecimalText(std::uint64_t value);
  std::string_view view() const { return {digits_.data(), size_}; }

 private:
  std::array<char, 20> digits_{};  // 18446744073709551615 has 20 digits
  std::size_t size_;
};

// Returns the system's text for errno value `error`.
std::string_view systemReason(int error);

}  // namespace script_parser
