#include "byte_source.h"

#include <unistd.h>

#include <cerrno>

namespace script_parser {

std::ptrdiff_t FdByteSource::read(char* into, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(fd_, into, capacity);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace script_parser
