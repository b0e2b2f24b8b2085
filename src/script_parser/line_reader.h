// LineReader splits a byte stream into lines, holding only the lines not yet
// handed out and at most one partial line.
//
// Lines end at LF; a CR right before the LF belongs to the line end too, so
// LF and CR LF files read alike. Every other CR, including one at the very end
// of the input, is an ordinary byte. Bytes after the last LF form one more,
// last line; an input that ends with an LF has no empty line after it.
//
// The caller drives the reading, so that it can write out its pending output
// before the reader could block:
//
//   for (;;) {
//     while (reader.nextLine(&line)) use(line);
//     if (reader.atEnd()) break;
//     flush pending output;
//     if (reader.fill() != FillStatus::more) handle the failure;
//   }
//
// fill() makes exactly one read of the source, of at most one read block
// (the initial capacity), into the free end of the buffer, and never waits to
// fill it. The buffer grows only when one line does not fit in it, and later
// reads stay a read block long, so memory stays bounded by the longest line.
// A line handed out stays valid until the next fill().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_source.h"

namespace script_parser {

enum class FillStatus {
  more,          // bytes were read, or the end was reached and the last line is ready
  read_error,    // the source failed; error() has its errno
  line_too_long  // a line did not fit and the buffer could not grow for it
};

class LineReader {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{128} * 1024;

  // Allocates the buffer, without throwing: check hasBuffer() before use.
  explicit LineReader(ByteSource& source, std::size_t initial_capacity = kDefaultCapacity);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Returns true iff the buffer was allocated. Without it, only destruction is allowed.
  bool hasBuffer() const { return buffer_ != nullptr; }

  // Sets *line to the next complete line and returns true, or returns false
  // when no complete line is buffered (call fill(), unless atEnd()).
  bool nextLine(std::string_view* line);

  // Returns the bytes buffered and not yet handed out: complete lines, then
  // perhaps the start of one more. Valid until the next fill().
  std::string_view pending() const { return {buffer_ + start_, end_ - start_}; }

  // Hands out the first `size` pending bytes, which must be `lines` whole
  // lines with their line ends, as if nextLine() had given them.
  void consumeLines(std::size_t size, std::uint64_t lines) {
    start_ += size;
    if (scanned_ < start_) scanned_ = start_;
    lines_read_ += lines;
  }

  // Returns true iff the source has ended and every line has been handed out.
  bool atEnd() const { return source_ended_ && start_ == end_; }

  // Reads once from the source. See FillStatus.
  FillStatus fill();

  // Returns the errno of the failed read after FillStatus::read_error.
  int error() const { return error_; }

  // Returns the size of the buffer, which grows only for a line that does not fit.
  std::size_t capacity() const { return capacity_; }

  // Returns the number of lines handed out so far.
  std::uint64_t linesRead() const { return lines_read_; }

 private:
  // Moves the unfinished line to the front of the buffer, or grows the buffer
  // when that line fills it. Returns false iff growing failed.
  bool makeRoom();
  // Reallocates the buffer to `capacity` bytes. Returns false iff that is no
  // larger or the memory is not there (the buffer then stays as it was).
  bool growTo(std::size_t capacity);

  ByteSource& source_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t read_size_;    // the most one fill reads: the initial capacity
  std::size_t start_ = 0;    // first byte not yet handed out
  std::size_t scanned_ = 0;  // bytes from start_ up to here hold no LF
  std::size_t end_ = 0;      // end of the bytes read
  bool source_ended_ = false;
  int error_ = 0;
  std::uint64_t lines_read_ = 0;
};

}  // namespace script_parser
