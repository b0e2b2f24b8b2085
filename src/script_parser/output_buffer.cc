/*
 * Everything gathered goes out before bytes too big for the free space, so output keeps its order,
 * and once error_ is set writeOut() refuses all later writes.
 */
#include "output_buffer.h"

#include <cerrno>
#include <cstdlib>

#include "diagnostics.h"

namespace script_parser {

OutputBuffer::OutputBuffer(int fd, std::size_t capacity, WriteCall write_call)
    : fd_(fd),
      write_call_(write_call),
      buffer_(capacity == 0 ? nullptr : static_cast<char*>(std::malloc(capacity))),
      capacity_(buffer_ == nullptr ? 0 : capacity) {}

// Does not flush: bytes still gathered are lost unless the owner calls flush() first.
OutputBuffer::~OutputBuffer() { std::free(buffer_); }

void OutputBuffer::commitPastFreeSpace() {
  printError({"internal error: output committed past the buffer's free space"});
  std::abort();
}

void OutputBuffer::appendLarge(std::string_view bytes) {
  if (!flush()) return;
  if (bytes.size() >= capacity_) {
    // Too big to gather: write it from where it stands.
    writeOut(bytes.data(), bytes.size());
    return;
  }
  std::memcpy(buffer_, bytes.data(), bytes.size());
  size_ = bytes.size();
}

bool OutputBuffer::flush() {
  const std::size_t pending = size_;
  // Emptied even if the write fails: append(char) ignores the result and needs the free slot.
  size_ = 0;
  if (pending == 0) return !failed();
  return writeOut(buffer_, pending);
}

bool OutputBuffer::writeOut(const char* bytes, std::size_t size) {
  if (failed()) return false;
  if (writeAll(fd_, bytes, size, write_call_)) return true;
  error_ = errno;
  return false;
}

}  // namespace script_parser
