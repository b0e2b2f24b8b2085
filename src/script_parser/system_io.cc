/*
 * Loops around the platform's open, read and write calls. Writing is layered: writeAll calls
 * writeSome until no bytes are left, and writeSome repeats the call it was given while signals
 * interrupt it. A failure passes up with errno as the failing call left it, or as writeSome set
 * it.
 */
#include "system_io.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace script_parser {
namespace {

// Fits a 32-bit count, so the casts to unsigned below lose nothing.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

#ifdef _WIN32
constexpr int kReadFlags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
#else
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;
#endif

}  // namespace

int openForReading(const char* path) {
  for (;;) {
    const int fd = ::open(path, kReadFlags);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

ScriptFile::ScriptFile(const char* path) {
  // Keeps the members' initial values: descriptor -1 and error ENOENT.
  if (path == nullptr) return;
  fd_ = openForReading(path);
  open_error_ = fd_ < 0 ? errno : 0;
}

void closeFile(int fd) { ::close(fd); }

std::ptrdiff_t readSome(int fd, char* into, std::size_t capacity) {
  const auto count = static_cast<unsigned>(std::min(capacity, kMaxTransfer));
  for (;;) {
    const auto got = ::read(fd, into, count);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::ptrdiff_t systemWrite(int fd, const char* bytes, std::size_t size) {
  return ::write(fd, bytes, static_cast<unsigned>(std::min(size, kMaxTransfer)));
}

std::ptrdiff_t writeSome(int fd, const char* bytes, std::size_t size, WriteCall write_call) {
  for (;;) {
    const std::ptrdiff_t written = write_call(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    // Zero is a normal result for an empty write, hence the size test.
    if (written == 0 && size > 0) {
      // A write that takes nothing would loop for ever; a full device is what it means.
      errno = ENOSPC;
      return -1;
    }
    return written;
  }
}

bool writeAll(int fd, const char* bytes, std::size_t size, WriteCall write_call) {
  while (size > 0) {
    const std::ptrdiff_t written = writeSome(fd, bytes, size, write_call);
    if (written < 0) return false;
    // After 3 of 10 bytes, the next turn offers the other 7.
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace script_parser
