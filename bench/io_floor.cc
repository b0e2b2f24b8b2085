// io_floor FILE OUTPUT_SIZE: the least any filter that reads FILE and writes
// OUTPUT_SIZE bytes can do here, timed by bench/run.sh beside the tool. It
// reads FILE as the tool reads a script, one read(2) of 128 KiB at a time,
// and after each read writes that block's share of OUTPUT_SIZE with one
// write(2), as the tool writes out what a block gave before it reads again.
// What it writes is filler: only the number of bytes counts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t kReadBlock = std::size_t{128} * 1024;

// Writes `size` bytes from `from` (of `available` bytes, repeated as needed).
bool writeBytes(const char* from, std::size_t available, std::size_t size) {
  while (size > 0) {
    const std::size_t chunk = size < available ? size : available;
    const ssize_t written = ::write(1, from, chunk);
    if (written <= 0) return false;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    static_cast<void>(std::fputs("usage: io_floor FILE OUTPUT_SIZE\n", stderr));
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  off_t input_size = fd < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
  if (input_size <= 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto output_size = std::strtoull(argv[2], nullptr, 10);
  std::vector<char> block(kReadBlock);
  // A block's output is at most 2.5 times the block: one write takes it.
  const std::vector<char> filler(3 * kReadBlock, 'x');
  unsigned long long read_so_far = 0;
  unsigned long long written = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) return 1;
    read_so_far += static_cast<unsigned long long>(got);
    // Its share so far: the output size times the part of the input read.
    const unsigned long long due =
        got == 0 ? output_size
                 : static_cast<unsigned long long>(static_cast<long double>(output_size) *
                                                   read_so_far / input_size);
    if (due > written && !writeBytes(filler.data(), filler.size(), due - written)) return 1;
    written = due > written ? due : written;
    if (got == 0) return 0;
  }
}
