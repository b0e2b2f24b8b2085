// Where the line reader gets its bytes. One call is one read: a source hands
// over what it has now and never waits to fill the caller's space.
#pragma once

#include <cstddef>

namespace script_parser {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads at most `capacity` bytes into `into`, with `capacity` > 0. Returns the
  // count taken, 0 at the end of the input, or -1 with errno set on failure.
  virtual std::ptrdiff_t read(char* into, std::size_t capacity) = 0;
};

// Reads from a file descriptor it does not own, one read(2) a call.
class FdByteSource final : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}
  std::ptrdiff_t read(char* into, std::size_t capacity) override;

 private:
  int fd_;
};

}  // namespace script_parser
