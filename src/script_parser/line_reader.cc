#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace script_parser {

LineReader::LineReader(ByteSource& source, std::size_t initial_capacity)
    : source_(source),
      buffer_(initial_capacity == 0 ? nullptr : static_cast<char*>(std::malloc(initial_capacity))),
      capacity_(buffer_ == nullptr ? 0 : initial_capacity),
      read_size_(capacity_) {}

LineReader::~LineReader() { std::free(buffer_); }

bool LineReader::nextLine(std::string_view* line) {
  if (start_ == end_) return false;
  const void* lf = std::memchr(buffer_ + scanned_, '\n', end_ - scanned_);
  std::size_t line_end = 0;
  std::size_t next_start = 0;
  if (lf != nullptr) {
    line_end = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_);
    next_start = line_end + 1;
    if (line_end > start_ && buffer_[line_end - 1] == '\r') --line_end;
  } else if (source_ended_) {
    line_end = end_;
    next_start = end_;
  } else {
    // Remember how far we looked, so a long line is searched only once.
    scanned_ = end_;
    return false;
  }
  *line = std::string_view(buffer_ + start_, line_end - start_);
  start_ = next_start;
  scanned_ = next_start;
  ++lines_read_;
  return true;
}

FillStatus LineReader::fill() {
  if (source_ended_) return FillStatus::more;
  if (!makeRoom()) return FillStatus::line_too_long;
  // Never read more than a block at a time, even into a buffer that grew for
  // a long line: memory that a read touches stays resident, so reading ahead
  // would let the footprint run past the longest line.
  const std::size_t room = std::min(capacity_ - end_, read_size_);
  const std::ptrdiff_t got = source_.read(buffer_ + end_, room);
  if (got < 0) {
    error_ = errno;
    return FillStatus::read_error;
  }
  if (got == 0) source_ended_ = true;
  end_ += static_cast<std::size_t>(got);
  return FillStatus::more;
}

bool LineReader::makeRoom() {
  if (start_ > 0) {
    const std::size_t unfinished = end_ - start_;
    if (unfinished > 0) std::memmove(buffer_, buffer_ + start_, unfinished);
    scanned_ -= start_;
    start_ = 0;
    end_ = unfinished;
  }
  if (end_ < capacity_) return true;

  // One line fills the whole buffer. realloc can move the pages of a large
  // block without copying them, so the line is never held twice; try doubling,
  // then settle for a small step before giving up.
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  const std::size_t doubled = capacity_ <= kMax / 2 ? capacity_ * 2 : kMax;
  const std::size_t step = capacity_ / 8 + 1;
  const std::size_t stepped = capacity_ <= kMax - step ? capacity_ + step : kMax;
  return growTo(doubled) || growTo(stepped);
}

bool LineReader::growTo(std::size_t capacity) {
  if (capacity <= capacity_) return false;
  void* moved = std::realloc(buffer_, capacity);
  if (moved == nullptr) return false;
  buffer_ = static_cast<char*>(moved);
  capacity_ = capacity;
  return true;
}

}  // namespace script_parser
