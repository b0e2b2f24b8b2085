#include "diagnostics.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "system_io.h"

namespace script_parser {
namespace {

// Gathers a message on the stack and writes it to standard error with one
// write when it fits (so it is not interleaved with other processes' output),
// allocating nothing, so that it also works when memory has run out.
class MessageWriter {
 public:
  void add(std::string_view part) {
    while (!part.empty()) {
      if (size_ == buffer_.size()) flush();
      const std::size_t chunk = std::min(part.size(), buffer_.size() - size_);
      std::memcpy(buffer_.data() + size_, part.data(), chunk);
      size_ += chunk;
      part.remove_prefix(chunk);
    }
  }

  void flush() {
    // Nothing can be done when standard error fails: there is nowhere to tell.
    writeAll(kStandardError, buffer_.data(), size_);
    size_ = 0;
  }

 private:
  std::array<char, 4096> buffer_{};
  std::size_t size_ = 0;
};

}  // namespace

void printError(std::initializer_list<std::string_view> parts) {
  MessageWriter message;
  message.add(kProgramName);
  message.add(": ");
  for (const std::string_view part : parts) message.add(part);
  message.add("\n");
  message.flush();
}

void printErrorLine(std::string_view line) {
  MessageWriter message;
  message.add(line);
  message.add("\n");
  message.flush();
}

DecimalText::DecimalText(std::uint64_t value)
    : size_(static_cast<std::size_t>(
          std::to_chars(digits_.data(), digits_.data() + digits_.size(), value).ptr -
          digits_.data())) {}

std::string_view systemReason(int error) {
  // The tool has one thread, so strerror's shared buffer is safe here.
  return std::strerror(error);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace script_parser
