#include "diagnostics.h"

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace script_parser {
namespace {

constexpr std::size_t kMaxParts = 14;

// Writes `parts` to standard error with one writev, allocating nothing, so it
// also works when memory has run out.
void writeToStderr(std::initializer_list<std::string_view> head,
                   std::initializer_list<std::string_view> parts) {
  std::array<iovec, kMaxParts + 4> pieces{};
  int count = 0;
  auto add = [&](std::string_view part) {
    if (static_cast<std::size_t>(count) == pieces.size() || part.empty()) return;
    // writev does not write through iov_base; the cast only fits its signature.
    pieces[count].iov_base =
        const_cast<char*>(part.data());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    pieces[count].iov_len = part.size();
    ++count;
  };
  for (const std::string_view part : head) add(part);
  for (const std::string_view part : parts) add(part);
  add("\n");

  // Short writes to stderr are rare; finish them one piece at a time.
  iovec* next = pieces.data();
  while (count > 0) {
    const ssize_t written = ::writev(STDERR_FILENO, next, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // Nowhere left to tell anyone.
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
}

}  // namespace

void printError(std::initializer_list<std::string_view> parts) {
  writeToStderr({kProgramName, ": "}, parts);
}

void printErrorLine(std::string_view line) { writeToStderr({}, {line}); }

std::string_view systemReason(int error) {
  // The tool has one thread, so strerror's shared buffer is safe here.
  return std::strerror(error);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace script_parser
