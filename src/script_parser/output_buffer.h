// OutputBuffer gathers the tool's output and writes it to a file descriptor in
// large blocks: when the buffer is full, and whenever the owner calls flush().
// Its size is fixed, so a long line's output goes out in buffer-sized blocks
// (or straight from the caller's bytes) and is never copied whole.
//
// It is the tool's LineOutput (line_output.h): bytes at hand are appended,
// and room is lent to code that writes in place, the line kernels among
// them, and then committed.
//
// The first failed write is kept: from then on nothing more is written, and
// failed() and error() tell the owner, who reports it.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "line_output.h"
#include "system_io.h"

namespace script_parser {

class OutputBuffer {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{256} * 1024;

  // Allocates the buffer, without throwing: check hasBuffer() before use.
  // `write_call` is the raw write it makes; tests stand in for the system's.
  explicit OutputBuffer(int fd, std::size_t capacity = kDefaultCapacity,
                        WriteCall write_call = systemWrite);
  ~OutputBuffer();
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Returns true iff the buffer was allocated. Without it, only destruction is allowed.
  bool hasBuffer() const { return buffer_ != nullptr; }

  void append(char c) {
    if (size_ == capacity_) flush();
    buffer_[size_++] = c;
  }

  void append(std::string_view bytes) {
    if (bytes.size() <= capacity_ - size_) {
      if (!bytes.empty()) std::memcpy(buffer_ + size_, bytes.data(), bytes.size());
      size_ += bytes.size();
      return;
    }
    appendLarge(bytes);
  }

  // Returns free space after what is gathered for at least one and at most
  // `wanted` (not 0) bytes, lent to code that writes into it directly (the
  // buffer is written out first when it is full); empty once a write has
  // failed. commit() then says how much of it became output.
  std::span<char> room(std::size_t wanted) {
    assert(wanted > 0);
    if (failed() || (size_ == capacity_ && !flush())) return {};
    return {buffer_ + size_, std::min(wanted, capacity_ - size_)};
  }

  // Counts the first `size` bytes of the free space as gathered output. More
  // than that space means its writer went past it and memory is already
  // corrupt: the process stops at once, with a message, in every build.
  void commit(std::size_t size) {
    if (size > capacity_ - size_) commitPastFreeSpace();
    size_ += size;
  }

  // Writes out everything gathered. Returns false iff a write has failed.
  bool flush();

  // Returns true iff a write has failed.
  bool failed() const { return error_ != 0; }

  // Returns the errno of the first failed write, or 0.
  int error() const { return error_; }

 private:
  [[noreturn]] static void commitPastFreeSpace();
  void appendLarge(std::string_view bytes);
  // Writes all of `bytes` unless a write has failed. Returns false on failure.
  bool writeOut(const char* bytes, std::size_t size);

  int fd_;
  WriteCall write_call_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  int error_ = 0;
};

static_assert(LineOutput<OutputBuffer>);

}  // namespace script_parser
