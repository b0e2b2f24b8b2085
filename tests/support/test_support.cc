/*
 * Feeds the divider and its kernels controlled input and captures the bytes they write. divideAll
 * runs the whole pass from a scripted source to a scripted write sink, while GuardedKernelRunner
 * calls one kernel directly on memory bounded by inaccessible pages; definedDivision and
 * definedDivisionOfLines give bytes to compare with. The sink is found through one file-wide
 * pointer, so passes through divideAll must not overlap, not even on different threads. Failed
 * set-up and kernels that overstep their buffers are reported by exceptions.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "line_division.h"
#include "system_io.h"

namespace script_parser::testing {

#ifdef _WIN32
MemoryFile::MemoryFile() {
  static std::mt19937_64 names(std::random_device{}());
  const std::string path =
      (std::filesystem::temp_directory_path() / ("script_parser_" + std::to_string(names())))
          .string();
  // _O_EXCL makes a name already in use fail instead of sharing that file, _O_BINARY stops newline
  // translation, and _O_TEMPORARY deletes the file when its last descriptor closes.
  fd_ = ::_open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
                _S_IREAD | _S_IWRITE);
  if (fd_ < 0) throw std::runtime_error("cannot create " + path);
}
#else
MemoryFile::MemoryFile() : fd_(::memfd_create("test-output", MFD_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("memfd_create failed");
}
#endif

MemoryFile::~MemoryFile() { closeFile(fd_); }

std::size_t MemoryFile::size() const {
  struct stat info {};
  // Asks the file itself rather than the offset, so the answer does not depend on where the
  // descriptor stands.
  if (::fstat(fd_, &info) != 0) throw std::runtime_error("fstat failed");
  return static_cast<std::size_t>(info.st_size);
}

std::string MemoryFile::contents() const {
  // Read from the start, then put the offset back where the writers left it.
  const auto end = ::lseek(fd_, 0, SEEK_CUR);
  std::string bytes(size(), '\0');
  ::lseek(fd_, 0, SEEK_SET);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::ptrdiff_t got = readSome(fd_, bytes.data() + done, bytes.size() - done);
    // The length was measured beforehand, so a read of 0 is a failure here too; accepting it would
    // loop forever.
    if (got <= 0) throw std::runtime_error("reading back a memory file failed");
    done += static_cast<std::size_t>(got);
  }
  ::lseek(fd_, end, SEEK_SET);
  return bytes;
}

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

UnwritableFile::UnwritableFile() : fd_(openForReading(kNullDevice)) {
  if (fd_ < 0) throw std::runtime_error("cannot open the null device");
}

UnwritableFile::~UnwritableFile() { closeFile(fd_); }

namespace {
// Lets the static call, which gets no object, find its script; null while no instance is alive.
ScriptedWrites* active_writes = nullptr;
}  // namespace

ScriptedWrites::ScriptedWrites(std::vector<Step> steps) : steps_(std::move(steps)) {
  // Checked before the pointer is set: a constructor that throws runs no destructor, so the
  // earlier instance stays active. An empty script is refused because call needs a last step to
  // repeat.
  if (active_writes != nullptr || steps_.empty()) throw std::logic_error("one ScriptedWrites");
  active_writes = this;
}

ScriptedWrites::ScriptedWrites() : ScriptedWrites(std::vector<Step>{{PTRDIFF_MAX}}) {}

ScriptedWrites::~ScriptedWrites() { active_writes = nullptr; }

std::ptrdiff_t ScriptedWrites::call(int /*fd*/, const char* bytes, std::size_t size) {
  ScriptedWrites& self = *active_writes;
  // With two steps, calls 0 and 1 take their own and every later call takes step 1 again.
  const Step& step = self.steps_[std::min(self.calls_, self.steps_.size() - 1)];
  ++self.calls_;
  // A failing step still counts as a call but adds nothing to written_.
  if (step.accept < 0) {
    errno = step.error;
    return -1;
  }
  const std::size_t taken = std::min(size, static_cast<std::size_t>(step.accept));
  self.written_.append(bytes, taken);
  return static_cast<std::ptrdiff_t>(taken);
}

ScriptedSource::ScriptedSource(std::string data, std::vector<std::size_t> read_sizes,
                               bool fail_at_end)
    : data_(std::move(data)), read_sizes_(std::move(read_sizes)), fail_at_end_(fail_at_end) {}

std::ptrdiff_t ScriptedSource::read(char* into, std::size_t capacity) {
  // Noted before any bytes are handed over, and also for the read that reports the end, so each
  // entry shows how much output existed when more input was asked for. The watched string must
  // outlive these reads.
  if (watched_ != nullptr) output_sizes_.push_back(watched_->size());
  const std::size_t wanted =
      read_sizes_.empty() ? capacity : read_sizes_[reads_ % read_sizes_.size()];
  ++reads_;
  // Ten bytes with read sizes {4} arrive as 4, 4, 2 and then 0. A scripted size of 0 would look
  // like the end of the data, or fail at once with fail_at_end_.
  const std::size_t count = std::min({wanted, capacity, data_.size() - offset_});
  if (count == 0 && fail_at_end_) {
    errno = EIO;
    return -1;
  }
  std::copy_n(data_.data() + offset_, count, into);
  offset_ += count;
  return static_cast<std::ptrdiff_t>(count);
}

std::string definedDivision(std::string_view line) {
  // Collects what writeLineDivision writes, as bytes.
  struct StringOutput {
    std::string bytes;
    std::size_t written = 0;  // bytes before the room last lent
    void append(char c) { bytes += c; }
    void append(std::string_view part) { bytes += part; }
    // Lends a tail that commit then cuts to the part used: with 5 bytes held, room(10) grows the
    // string to 15 and commit(3) leaves 8. An append between the two would land after the lent
    // tail and be cut off.
    std::span<char> room(std::size_t wanted) {
      written = bytes.size();
      bytes.resize(written + wanted);
      return {bytes.data() + written, wanted};
    }
    void commit(std::size_t size) { bytes.resize(written + size); }
  } out;
  writeLineDivision(line, out);
  return std::move(out.bytes);
}

namespace {

std::size_t pageSize() {
#ifdef _WIN32
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

GuardedBytes::GuardedBytes(std::size_t size) : size_(size) {
  // One page that cannot be touched, the bytes' pages, and another such page.
  const std::size_t page = pageSize();
  // Rounds up to whole pages: with pages of 4096 bytes, a size of 5000 needs 2 data pages and 4 in
  // all. A size of 0 leaves no data page, so begin_ equals end_.
  const std::size_t data_pages = (size + page - 1) / page;
  mapping_size_ = (data_pages + 2) * page;
#ifdef _WIN32
  mapping_ = static_cast<char*>(
      ::VirtualAlloc(nullptr, mapping_size_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  DWORD old_protection = 0;
  if (mapping_ == nullptr || !::VirtualProtect(mapping_, page, PAGE_NOACCESS, &old_protection) ||
      !::VirtualProtect(mapping_ + (data_pages + 1) * page, page, PAGE_NOACCESS, &old_protection)) {
    throw std::runtime_error("cannot map guarded bytes");
  }
#else
  void* mapping =
      ::mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::runtime_error("cannot map guarded bytes");
  mapping_ = static_cast<char*>(mapping);
  // The destructor does not run when the constructor throws, so a failure here must unmap the
  // pages first.
  if (::mprotect(mapping_, page, PROT_NONE) != 0 ||
      ::mprotect(mapping_ + (data_pages + 1) * page, page, PROT_NONE) != 0) {
    ::munmap(mapping_, mapping_size_);
    throw std::runtime_error("cannot protect the guard pages");
  }
#endif
  begin_ = mapping_ + page;
  end_ = begin_ + data_pages * page;
  std::fill(begin_, end_, '~');
}

GuardedBytes::~GuardedBytes() {
#ifdef _WIN32
  ::VirtualFree(mapping_, 0, MEM_RELEASE);
#else
  ::munmap(mapping_, mapping_size_);
#endif
}

KernelRun GuardedKernelRunner::run(LineKernel kernel, std::string_view input, std::size_t room,
                                   Guard guard) {
  constexpr std::size_t kAtLeast = std::size_t{64} * 1024;
  // Pages are replaced only when too small, so many short runs share one mapping. Bytes of earlier
  // inputs may remain around the current one.
  if (!in_ || in_->size() < input.size())
    in_ = std::make_unique<GuardedBytes>(std::max(input.size(), kAtLeast));
  if (!out_ || out_->size() < room) out_ = std::make_unique<GuardedBytes>(std::max(room, kAtLeast));
  // Only one side touches a guard page: input shorter than the pages is pushed against their end
  // or their start.
  char* const in = guard == Guard::after ? in_->end() - input.size() : in_->begin();
  char* const in_end = in + input.size();
  std::copy(input.begin(), input.end(), in);
  char* const out = guard == Guard::after ? out_->end() - room : out_->begin();
  char* const out_end = out + room;
  // The bytes right before and after the output room are not the kernel's:
  // one that writes whole aligned slots must leave those that hold them
  // as they were. (Past the room, only those the guard page does not cover.)
  constexpr std::string_view kMarks = "<not the room's>";
  // Marks are clipped to the data pages. With Guard::after and a room of 100 bytes, all 16 marks
  // fit before the room and none after it; Guard::before reverses this.
  char* const before = out - std::min(kMarks.size(), static_cast<std::size_t>(out - out_->begin()));
  char* const after =
      out_end + std::min(kMarks.size(), static_cast<std::size_t>(out_->end() - out_end));
  std::copy(kMarks.begin(), kMarks.begin() + (out - before), before);
  std::copy(kMarks.begin(), kMarks.begin() + (after - out_end), out_end);
  const KernelProgress done = kernel(in, in_end, out, out_end);
  // Must come before the result is built, since the lengths and the output string below rely on
  // these pointers lying in range.
  if (done.in < in || done.in > in_end || done.out < out || done.out > out_end)
    throw std::logic_error("a kernel reported an end outside its buffers");
  if (!std::equal(before, out, kMarks.begin()) || !std::equal(out_end, after, kMarks.begin()))
    throw std::logic_error("a kernel changed a byte outside its output room");
  return {static_cast<std::size_t>(done.in - in), done.lines, std::string(out, done.out)};
}

bool tookWholeLines(std::string_view input, const KernelRun& run) {
  const std::string_view taken = input.substr(0, run.taken);
  // For "a\nb", taking 2 bytes as 1 line passes, while taking 3 fails because the last byte is not
  // LF. Taking nothing passes only with a count of 0.
  return (taken.empty() || taken.back() == '\n') &&
         run.lines == static_cast<std::uint64_t>(std::count(taken.begin(), taken.end(), '\n'));
}

std::string definedDivisionOfLines(std::string_view lines) {
  std::string bytes;
  while (!lines.empty()) {
    const std::size_t lf = lines.find('\n');
    if (lf == std::string_view::npos) throw std::logic_error("not whole lines");
    std::string_view line = lines.substr(0, lf);
    // Only one CR belongs to the line end: "a\r\r\n" is divided as "a\r".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bytes += definedDivision(line);
    lines.remove_prefix(lf + 1);
  }
  return bytes;
}

KernelProgress takeNoLines(const char* in, const char* /*in_end*/, char* out,
                           const char* /*out_end*/) {
  // Both pointers come back unmoved, which reports no progress.
  return {in, out, 0};
}

Divided divideAll(ScriptedSource& source, LineKernel kernel, std::size_t reader_capacity,
                  std::size_t output_capacity) {
  // Declared before the output buffer so that it outlives the buffer that writes through it. The
  // descriptor passed below is only nominal, as ScriptedWrites::call ignores it.
  const ScriptedWrites writes;
  LineReader reader(source, reader_capacity);
  OutputBuffer out(kStandardOutput, output_capacity, ScriptedWrites::call);
  const DivideResult result = divideScript(reader, out, kernel);
  return {result, writes.written()};
}

std::vector<std::string> linesLedByEveryByte() {
  std::vector<std::string> lines;
  // An int counter, since a char could not reach 256 to end the loop. The result has 255 * 2 * 2 =
  // 1020 lines.
  for (int value = 0; value < 256; ++value) {
    const char lead = static_cast<char>(value);
    if (lead == '\n') continue;
    for (const char* indent : {"", "  "}) {
      lines.push_back(indent + std::string(1, lead));
      lines.push_back(indent + std::string(1, lead) + "x y");
    }
  }
  return lines;
}

TempDir::TempDir() {
  static std::mt19937_64 names(std::random_device{}());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = base / ("script_parser_test_" + std::to_string(names()));
    // A false return means the directory already exists, so another name is tried; other errors
    // throw.
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away the directory's permissions, which would block the removal. Errors
  // are ignored because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
  // Binary mode keeps CR LF pairs as they are on Windows.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace script_parser::testing
