// The few unbuffered file calls the tool makes, the same on POSIX systems and
// on Windows. Every call reports failure as -1 with errno set, retries calls
// cut short by a signal, and caps one transfer at 1 GiB so that sizes always
// fit the platform's count type. Windows files are opened in binary mode: the
// tool does its own CR LF handling, so it reads the same bytes everywhere.
#pragma once

#include <cerrno>
#include <cstddef>

namespace script_parser {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Opens `path` for reading. Returns the descriptor, or -1 with errno set.
int openForReading(const char* path);

// Closes `fd`, ignoring failure (a file only read from has nothing to lose).
void closeFile(int fd);

// A file opened for reading, as a descriptor closed when it goes.
class ScriptFile {
 public:
  // Opens `path`; a null `path` fails like a missing file.
  explicit ScriptFile(const char* path);
  ~ScriptFile() { close(); }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  bool is_open() const { return fd_ >= 0; }  // NOLINT(readability-identifier-naming)
  int fd() const { return fd_; }
  // Returns the errno of a failed open, else 0.
  int openError() const { return open_error_; }

  void close() {
    if (fd_ >= 0) closeFile(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int open_error_ = ENOENT;
};

// Reads at most `capacity` bytes from `fd`. Returns the count, 0 at the end,
// or -1 with errno set.
std::ptrdiff_t readSome(int fd, char* into, std::size_t capacity);

// One raw write(2): what the platform returns, short counts, EINTR and all.
// The writers below take it as a parameter so that tests can stand in for it.
using WriteCall = std::ptrdiff_t (*)(int fd, const char* bytes, std::size_t size);

// Calls the platform's write once, with at most 1 GiB.
std::ptrdiff_t systemWrite(int fd, const char* bytes, std::size_t size);

// Writes at most `size` bytes to `fd`. Returns the count written (> 0 when
// `size` > 0), or -1 with errno set.
std::ptrdiff_t writeSome(int fd, const char* bytes, std::size_t size,
                         WriteCall write_call = systemWrite);

// Writes all `size` bytes to `fd`. Returns false with errno set on failure.
bool writeAll(int fd, const char* bytes, std::size_t size, WriteCall write_call = systemWrite);

}  // namespace script_parser
