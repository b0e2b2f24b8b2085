// The few unbuffered file calls the tool makes, the same on POSIX systems and
// on Windows. Every call reports failure as -1 with errno set, retries calls
// cut short by a signal, and caps one transfer at 1 GiB so that sizes always
// fit the platform's count type. Windows files are opened in binary mode: the
// tool does its own CR LF handling, so it reads the same bytes everywhere.
#pragma once

#include <cstddef>

namespace script_parser {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Opens `path` for reading. Returns the descriptor, or -1 with errno set.
int openForReading(const char* path);

// Closes `fd`, ignoring failure (a file only read from has nothing to lose).
void closeFile(int fd);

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
