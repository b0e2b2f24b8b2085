#include "test_support.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace script_parser::testing {

MemoryFile::MemoryFile() : fd_(::memfd_create("test-output", MFD_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("memfd_create failed");
}

MemoryFile::~MemoryFile() { ::close(fd_); }

std::size_t MemoryFile::size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) throw std::runtime_error("fstat failed");
  return static_cast<std::size_t>(info.st_size);
}

// Uses pread so that the descriptor's offset, where the next write goes, stays put.
std::string MemoryFile::contents() const {
  std::string bytes(size(), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    // Zero here means the file ended before the size just measured; going on would loop for ever.
    if (got <= 0) throw std::runtime_error("pread failed");
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

ScriptedSource::ScriptedSource(std::string data, std::vector<std::size_t> read_sizes,
                               bool fail_at_end)
    : data_(std::move(data)), read_sizes_(std::move(read_sizes)), fail_at_end_(fail_at_end) {}

std::ptrdiff_t ScriptedSource::read(char* into, std::size_t capacity) {
  if (watched_ != nullptr) output_sizes_.push_back(watched_->size());
  // The sizes repeat in a cycle: {3, 5} asks for 3, 5, 3, 5 and so on.
  const std::size_t wanted =
      read_sizes_.empty() ? capacity : read_sizes_[reads_ % read_sizes_.size()];
  ++reads_;
  const std::size_t count = std::min({wanted, capacity, data_.size() - offset_});
  // A zero among the read sizes also gives a count of 0, and so looks like the end of the data.
  if (count == 0 && fail_at_end_) {
    errno = EIO;
    return -1;
  }
  std::copy_n(data_.data() + offset_, count, into);
  offset_ += count;
  return static_cast<std::ptrdiff_t>(count);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed too, so this check catches both.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace script_parser::testing
