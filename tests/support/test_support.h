// Helpers shared by the tests: in-memory files, scripted byte sources,
// temporary directories. They work on POSIX systems and on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "line_kernels/kernel.h"
#include "line_reader.h"
#include "output_buffer.h"
#include "script_divider.h"

namespace script_parser::testing {

// An anonymous file that is gone when this object goes. Bytes written to its
// descriptor are kept exactly (binary mode on Windows).
class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }
  // Returns everything written to the file so far.
  std::string contents() const;
  // Returns the number of bytes written to the file so far.
  std::size_t size() const;

 private:
  int fd_;
};

// A descriptor that refuses every write (EBADF): the null device, read-only.
class UnwritableFile {
 public:
  UnwritableFile();
  ~UnwritableFile();
  UnwritableFile(const UnwritableFile&) = delete;
  UnwritableFile& operator=(const UnwritableFile&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

// Stands in for the raw write(2) that system_io's writers and OutputBuffer
// make. Each call takes the next scripted step, the last one repeating, and
// what it accepts is kept. Pass ScriptedWrites::call as the WriteCall; it
// answers for the one ScriptedWrites alive at the time.
class ScriptedWrites {
 public:
  struct Step {
    std::ptrdiff_t accept;  // bytes taken at most (0 or more), or -1 to fail
    int error = 0;          // errno of a failing step
  };

  explicit ScriptedWrites(std::vector<Step> steps);
  // Takes every write whole.
  ScriptedWrites();
  ~ScriptedWrites();
  ScriptedWrites(const ScriptedWrites&) = delete;
  ScriptedWrites& operator=(const ScriptedWrites&) = delete;

  static std::ptrdiff_t call(int fd, const char* bytes, std::size_t size);

  // Returns every byte accepted so far, in order.
  const std::string& written() const { return written_; }
  // Returns the number of calls so far.
  std::size_t calls() const { return calls_; }

 private:
  std::vector<Step> steps_;
  std::string written_;
  std::size_t calls_ = 0;
};

// Hands out `data` in reads of the given sizes, cycling through them, then
// ends; with `fail_at_end` the last read fails with EIO instead of ending.
class ScriptedSource final : public ByteSource {
 public:
  ScriptedSource(std::string data, std::vector<std::size_t> read_sizes, bool fail_at_end = false);
  std::ptrdiff_t read(char* into, std::size_t capacity) override;

  // From now on, notes the size of `output` at every read.
  void watch(const std::string& output) { watched_ = &output; }
  // Returns the sizes noted, one a read, in order.
  const std::vector<std::size_t>& outputSizeAtReads() const { return output_sizes_; }

 private:
  std::string data_;
  std::vector<std::size_t> read_sizes_;
  bool fail_at_end_;
  std::size_t offset_ = 0;
  std::size_t reads_ = 0;
  const std::string* watched_ = nullptr;
  std::vector<std::size_t> output_sizes_;
};

// Returns every byte the per-line definition, writeLineDivision, writes for `line`.
std::string definedDivision(std::string_view line);

// A kernel that takes no line, leaving every line to the per-line definition.
KernelProgress takeNoLines(const char* in, const char* in_end, char* out, const char* out_end);

struct Divided {
  DivideResult result;
  std::string output;
};

// Runs the tool's whole pass over `source`, with the kernel and buffer sizes
// given, and returns the result with every byte written (kept in memory,
// through ScriptedWrites, so none may be alive).
Divided divideAll(ScriptedSource& source, LineKernel kernel,
                  std::size_t reader_capacity = LineReader::kDefaultCapacity,
                  std::size_t output_capacity = OutputBuffer::kDefaultCapacity);

// Bytes between two inaccessible pages: they start right after one and end
// right before the other, so that reading or writing even one byte before
// or past them faults at once, with or without a sanitizer. They hold at
// least `size` bytes, all '~' to start with.
class GuardedBytes {
 public:
  explicit GuardedBytes(std::size_t size);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  std::size_t size() const { return size_; }
  char* begin() const { return begin_; }
  char* end() const { return end_; }

 private:
  char* mapping_;
  std::size_t mapping_size_;
  char* begin_;
  char* end_;
  std::size_t size_;
};

struct KernelRun {
  std::size_t taken;    // input bytes the kernel took
  std::uint64_t lines;  // lines it says it took
  std::string output;   // what it wrote, up to the end it reported
};

// Runs line kernels with their input and their output room each right
// beside an inaccessible page. Keeps its pages from one run to the next.
class GuardedKernelRunner {
 public:
  // Where the inaccessible page lies: right after the input and the room
  // (where a kernel reading or writing too far would touch it), or right
  // before them (where one that looks back from its first line would).
  enum class Guard { after, before };

  // Calls `kernel` on `input` with `room` bytes of output space. Throws
  // std::logic_error if the kernel reports an end outside its buffers or
  // changes a byte right before or after its output room.
  KernelRun run(LineKernel kernel, std::string_view input, std::size_t room,
                Guard guard = Guard::after);

 private:
  std::unique_ptr<GuardedBytes> in_;
  std::unique_ptr<GuardedBytes> out_;
};

// Returns true iff `run` took whole lines from the start of `input` and
// counted them right.
bool tookWholeLines(std::string_view input, const KernelRun& run);

// Returns what the per-line definition writes for `lines`: whole lines, each
// ended by an LF (a CR before it being part of the line end).
std::string definedDivisionOfLines(std::string_view lines);

// Returns lines whose first byte that is not a space takes each of the 256
// byte values but LF, which would end the line: at the line's start and after
// spaces, alone, and before a letter, a space and a word.
std::vector<std::string> linesLedByEveryByte();

// A fresh directory, removed with everything in it when this object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Returns the path of `name` inside the directory.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Returns the file at `path` as bytes.
std::string readFile(const std::string& path);

// Writes `bytes` to a new file at `path`.
void writeFile(const std::string& path, std::string_view bytes);

}  // namespace script_parser::testing
