/*
 * Joins the ByteSource interface to file descriptors by forwarding to readSome.
 */
#include "byte_source.h"

#include "system_io.h"

namespace script_parser {

std::ptrdiff_t FdByteSource::read(char* into, std::size_t capacity) {
  return readSome(fd_, into, capacity);
}

}  // namespace script_parser
