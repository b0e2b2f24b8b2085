// The tool end to end on POSIX systems: what needs fork, FIFOs, signals,
// resource limits, /dev/full or a second user.
#include <boost/test/unit_test.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"
#include "test_support.h"
#include "tool_runner.h"

namespace script_parser {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace utf = boost::unit_test;
using testing::fixture;
using testing::MemoryFile;
using testing::RunOptions;
using testing::RunResult;
using testing::runTool;
using testing::startTool;
using testing::TempDir;
using testing::waitTool;
using testing::writeFile;

BOOST_AUTO_TEST_SUITE(cli_posix)

BOOST_AUTO_TEST_CASE(an_unreadable_script_is_reported) {
  TempDir dir;
  const std::string path = dir.file("secret.script");
  writeFile(path, "ls\n");
  BOOST_TEST_REQUIRE(::chmod(path.c_str(), 0) == 0);
  // Root reads anything, so run the tool as nobody then: a copy of it in the
  // temporary folder, since nobody may not reach the build's own.
  RunOptions options;
  options.as_unprivileged_user = ::geteuid() == 0;
  if (options.as_unprivileged_user) {
    namespace fs = std::filesystem;
    options.tool = dir.file("script_parser");
    fs::copy_file(testing::toolPath(), options.tool);
    fs::permissions(options.tool,
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  }
  const RunResult result = runTool({path}, options);
  BOOST_TEST(result.exit_status == 1);
  BOOST_TEST(result.out == "");
  BOOST_TEST(result.err ==
             "script_parser: " + path + ": open script file failed! (Permission denied)\n");
}

BOOST_AUTO_TEST_CASE(a_full_output_device_is_reported) {
  TempDir dir;
  // Its output only goes out in the last write the tool makes.
  const std::string one_line = dir.file("one_line.script");
  writeFile(one_line, "ls");
  // The first write fails inside a read block whose lines then give more than
  // a whole output buffer: a comment whose LF lies just past two read blocks,
  // then 100,000 short lines.
  const std::string much_after = dir.file("much_after.script");
  std::string lines;
  for (int i = 0; i < 100'000; ++i) lines += "a\n";
  writeFile(
      much_after,
      std::string("#").append(2 * LineReader::kDefaultCapacity + 5, 'x').append("\n") + lines);
  for (const std::string& script : {fixture("worked_example.script"), one_line, much_after}) {
    BOOST_TEST_CONTEXT(script) {
      const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      BOOST_TEST_REQUIRE(full >= 0);
      RunOptions options;
      options.stdout_fd = full;
      const RunResult result = runTool({script}, options);
      ::close(full);
      BOOST_TEST(result.signal == 0);
      BOOST_TEST(result.exit_status == 1);
      BOOST_TEST(result.err == "script_parser: write error (No space left on device)\n");
    }
  }
}

BOOST_AUTO_TEST_CASE(any_standard_descriptor_may_be_closed_at_start) {
  // The script then takes the lowest free descriptor, which may be 0, 1 or 2.
  // It is opened for reading only, so output or a message meant for a closed
  // stream fails there rather than landing in the script or in the output;
  // a failed write of output is reported, and no output is lost unsaid.
  TempDir dir;
  const std::string example = fixture("worked_example.script");
  const std::string expected = testing::readFile(fixture("worked_example.expected"));
  const std::string write_error = "script_parser: write error (Bad file descriptor)\n";
  const struct {
    std::vector<int> closed;
    std::string script;
    int exit_status;
    std::string out;  // what reaches stdout, when it is open
    std::string err;  // what reaches stderr, when it is open
  } cases[] = {
      {{0}, example, 0, expected, ""},
      {{0}, fixture("empty.script"), 0, "", ""},
      {{1}, example, 1, "", write_error},
      {{0, 1}, example, 1, "", write_error},
      {{1}, fixture("empty.script"), 0, "", ""},  // nothing to write, nothing lost
      {{2}, example, 0, expected, ""},
      {{0, 2}, example, 0, expected, ""},
      // Failures with no stderr: the status says so, and the message meant
      // for it lands nowhere, least of all in the output.
      {{2}, dir.path().string(), 1, "", ""},
      {{2}, dir.file("missing.script"), 1, "", ""},
      {{0, 1, 2}, example, 1, "", ""},
  };
  for (const auto& c : cases) {
    BOOST_TEST_CONTEXT("closed " << c.closed.size() << " from " << c.closed.front() << ", "
                                 << c.script) {
      RunOptions options;
      options.closed_fds = c.closed;
      const std::string before = testing::readFile(example);
      const RunResult result = runTool({c.script}, options);
      BOOST_TEST(result.signal == 0);
      BOOST_TEST(result.exit_status == c.exit_status);
      BOOST_TEST(result.out == c.out);
      BOOST_TEST(result.err == c.err);
      BOOST_TEST(testing::readFile(example) == before);
    }
  }
}

BOOST_AUTO_TEST_CASE(a_closed_pipe_ends_the_tool_quietly) {
  int pipe_fds[2];
  BOOST_TEST_REQUIRE(::pipe2(pipe_fds, O_CLOEXEC) == 0);
  ::close(pipe_fds[0]);
  RunOptions options;
  options.stdout_fd = pipe_fds[1];
  const RunResult result = runTool({fixture("worked_example.script")}, options);
  ::close(pipe_fds[1]);
  BOOST_TEST(result.signal == SIGPIPE);
  BOOST_TEST(result.err == "");
}

BOOST_AUTO_TEST_CASE(a_run_captures_no_more_than_its_cap) {
  // A tool that wrote on and on would fill memory before the test's time ran
  // out; the runner stops it at the cap instead, and the test sees a signal.
  TempDir dir;
  const std::string path = dir.file("wide.script");
  std::string script;
  for (int i = 0; i < 4000; ++i) script += "echo one two three\n";
  writeFile(path, script);
  std::string expected;
  for (int i = 0; i < 4000; ++i) expected += "echo\necho+one+two+three+\n";
  RunOptions options;
  options.capture_cap = expected.size();
  const RunResult fits = runTool({path}, options);
  BOOST_TEST(fits.exit_status == 0);
  BOOST_TEST(fits.out == expected);

  options.capture_cap = expected.size() - 1;
  const RunResult capped = runTool({path}, options);
  BOOST_TEST(capped.signal == SIGXFSZ);
  BOOST_TEST(capped.out.size() < expected.size());
}

// AddressSanitizer reserves terabytes of address space, so no limit fits it;
// an emulator accepts the limit and takes no notice of it.
// (A precondition, not enable_if: running the suite by name enables its cases.)
bool addressSpaceLimitsHold(utf::test_unit_id /*unused*/) {
  return !kAddressSanitizer && !testing::toolIsEmulated();
}

BOOST_AUTO_TEST_CASE(a_line_too_long_for_memory_is_reported_after_the_lines_before_it,
                     *utf::precondition(addressSpaceLimitsHold)) {
  TempDir dir;
  const std::string path = dir.file("huge.script");
  constexpr std::size_t kHuge = std::size_t{256} << 20;
  // Line 1,000,003: a number of seven digits.
  const std::string blank_lines(1'000'000, '\n');
  writeFile(path, "# fits\nls -l\n" + blank_lines + std::string(kHuge, 'x') + "\nnever reached\n");
  RunOptions options;
  options.address_space = rlim_t{160} << 20;
  const RunResult result = runTool({path}, options);
  BOOST_TEST(result.exit_status == 1);
  BOOST_TEST(result.out == "# fits\nls\nls+-l+\n" + blank_lines);
  BOOST_TEST(result.err ==
             "script_parser: " + path + ": line 1000003 is too long to hold in memory\n");
}

struct LimitSweep {
  rlim_t first_that_runs = 0;  // 0 if none below 256 MiB
  int exhausted = 0;           // limits that gave "memory exhausted"
};

// Runs the tool on the worked example under every address-space limit from
// where the loader starts, 16 KiB apart, up to the first at which it succeeds.
// Below it the tool may fail only in an orderly way: the loader saying it
// cannot map or set up the program (status 127), or the tool saying "memory
// exhausted" (status 1). Never a crash, never a wrong output.
LimitSweep sweepLimits() {
  const std::string script = fixture("worked_example.script");
  const std::string expected = testing::readFile(fixture("worked_example.expected"));
  LimitSweep sweep;
  RunOptions options;
  bool loader_started = false;
  for (rlim_t limit = rlim_t{1} << 20; limit < rlim_t{256} << 20; limit += rlim_t{16} << 10) {
    options.address_space = limit;
    const RunResult result = runTool({script}, options);
    // Under the smallest limits the kernel cannot even map the program and
    // kills it during exec, before any of its code has run.
    if (!loader_started && result.signal != 0) continue;
    loader_started = true;
    BOOST_TEST_INFO("address space limit " << limit);
    BOOST_TEST_REQUIRE(result.signal == 0);
    BOOST_TEST(result.out == (result.exit_status == 0 ? expected : ""));
    switch (result.exit_status) {
      case 0:
        BOOST_TEST(result.err == "");
        sweep.first_that_runs = limit;
        return sweep;
      case 1:
        BOOST_TEST(result.err == "script_parser: memory exhausted\n");
        ++sweep.exhausted;
        break;
      default:
        BOOST_TEST(result.exit_status == 127);
        BOOST_TEST(result.err.rfind("script_parser: ", 0) != 0U);  // not a message of the tool's
    }
  }
  return sweep;
}

// The sweep, made once for the cases that need it (its checks count in the first).
const LimitSweep& limitSweep() {
  static const LimitSweep sweep = sweepLimits();
  return sweep;
}

BOOST_AUTO_TEST_CASE(memory_exhausted_at_start_is_reported,
                     *utf::precondition(addressSpaceLimitsHold)) {
  // Between the loader failing and the tool running there are limits that
  // leave the tool too little for its buffers, or for the runtime's start-up.
  BOOST_TEST(limitSweep().first_that_runs > 0U);
  BOOST_TEST(limitSweep().exhausted > 0);
}

BOOST_AUTO_TEST_CASE(a_long_line_grows_the_reader_in_small_steps_when_doubling_fails,
                     *utf::precondition(addressSpaceLimitsHold)) {
  // A line of 300,002 bytes needs the reader's 128 KiB buffer to grow. By
  // doubling alone that takes 512 KiB, 384 KiB more than a short script
  // needs; with the smaller step taken when doubling fails, about 200 KiB.
  // Given the line's size in address space beyond what a short script needs,
  // it fits only through that step.
  const rlim_t runs = limitSweep().first_that_runs;
  BOOST_TEST_REQUIRE(runs > 0U);
  TempDir dir;
  const std::string path = dir.file("long.script");
  std::string line = "#";
  line.append(300'000, 'x').append("\n");
  writeFile(path, line);
  RunOptions options;
  options.address_space = runs + line.size();
  const RunResult result = runTool({path}, options);
  BOOST_TEST(result.exit_status == 0);
  BOOST_TEST(result.err == "");
  BOOST_TEST((result.out == line));
}

BOOST_AUTO_TEST_CASE(a_line_that_just_fits_the_reader_needs_no_more_memory,
                     *utf::precondition(addressSpaceLimitsHold)) {
  // Line 2, with its LF, exactly fills the reader's buffer, or falls one byte
  // short of it; line 1 moves it off the start of the first read, so that its
  // last bytes come in a read of their own. Under the least address space in
  // which the tool runs at all, it must divide the line without growing.
  const rlim_t runs = limitSweep().first_that_runs;
  BOOST_TEST_REQUIRE(runs > 0U);
  TempDir dir;
  for (const std::size_t with_lf :
       {LineReader::kDefaultCapacity, LineReader::kDefaultCapacity - 1}) {
    BOOST_TEST_CONTEXT("line 2 of " << with_lf << " bytes with its LF") {
      const std::string path = dir.file("fits.script");
      const std::string line = std::string("#").append(with_lf - 2, 'x').append("\n");
      writeFile(path, "\n" + line + "ls\n");
      RunOptions options;
      options.address_space = runs;
      const RunResult result = runTool({path}, options);
      BOOST_TEST(result.exit_status == 0);
      BOOST_TEST(result.err == "");
      BOOST_TEST((result.out == "\n" + line + "ls\nls+\n"));
    }
  }
}

// Reads from `fd` until `wanted` bytes have come or 10 s pass.
std::string readWithTimeout(int fd, std::size_t wanted) {
  std::string got;
  char chunk[4096];
  while (got.size() < wanted) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10'000) <= 0) break;
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count <= 0) break;
    got.append(chunk, static_cast<std::size_t>(count));
  }
  return got;
}

BOOST_AUTO_TEST_CASE(output_streams_line_by_line_from_a_fifo) {
  TempDir dir;
  const std::string fifo = dir.file("script.fifo");
  BOOST_TEST_REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
  int out_pipe[2];
  BOOST_TEST_REQUIRE(::pipe2(out_pipe, O_CLOEXEC) == 0);
  MemoryFile err;
  const pid_t pid = startTool({fifo}, out_pipe[1], err.fd());
  ::close(out_pipe[1]);

  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  BOOST_TEST_REQUIRE(writer >= 0);
  // Each line's output must arrive while the next line has not been written.
  const struct {
    std::string line;
    std::string output;
  } steps[] = {
      {"echo one\n", "echo\necho+one+\n"},
      {"# note\r\n", "# note\n"},
      {"part", ""},
      {"ial line\n", "partial\npartial+line+\n"},
      // Several lines in one write: all of their output before any more input.
      {"a b\n# c\n\nd\n", "a\na+b+\n# c\n\nd\nd+\n"},
  };
  for (const auto& step : steps) {
    BOOST_TEST_REQUIRE(::write(writer, step.line.data(), step.line.size()) ==
                       static_cast<ssize_t>(step.line.size()));
    BOOST_TEST(readWithTimeout(out_pipe[0], step.output.size()) == step.output);
  }
  BOOST_TEST_REQUIRE(::write(writer, "last", 4) == 4);
  ::close(writer);
  BOOST_TEST(readWithTimeout(out_pipe[0], 1 << 20) == "last\nlast+\n");
  ::close(out_pipe[0]);

  RunResult result;
  waitTool(pid, result);
  BOOST_TEST(result.exit_status == 0);
  BOOST_TEST(err.contents() == "");
}

BOOST_AUTO_TEST_CASE(each_message_is_one_write_and_a_long_one_comes_out_whole) {
  TempDir dir;
  // Missing paths that make messages of many sizes, up to the 4 KiB the tool
  // writes at once: each message must be one write.
  const std::string suffix = ": open script file failed! (No such file or directory)\n";
  const std::size_t prefix = std::string_view("script_parser: ").size();
  for (const std::size_t message_size : {std::size_t{300}, std::size_t{1000}, std::size_t{4096}}) {
    // Folders of at most 200 bytes, then the file: a path that makes a
    // message of exactly `message_size` bytes.
    const std::size_t length = message_size - prefix - suffix.size();
    std::string missing = dir.path().string();
    while (missing.size() + 202 < length) missing.append("/").append(200, 'd');
    const std::size_t file_name = length - missing.size() - 1;
    missing.append("/").append(file_name, 'm');
    BOOST_TEST_REQUIRE(missing.size() == length);
    BOOST_TEST_CONTEXT("a message of " << message_size << " bytes") {
      // Standard error as a packet socket: every write is one packet.
      int packets[2];
      BOOST_TEST_REQUIRE(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, packets) == 0);
      RunResult result;
      waitTool(startTool({missing}, packets[1], packets[1]), result);
      ::close(packets[1]);
      std::string packet(8192, '\0');
      const ssize_t size = ::recv(packets[0], packet.data(), packet.size(), MSG_DONTWAIT);
      BOOST_TEST(result.exit_status == 1);
      BOOST_TEST_REQUIRE(size > 0);
      packet.resize(static_cast<std::size_t>(size));
      BOOST_TEST(packet == std::string("script_parser: ").append(missing).append(suffix));
      BOOST_TEST(::recv(packets[0], packet.data(), packet.size(), MSG_DONTWAIT) == 0);
      ::close(packets[0]);
    }
  }

  // A path of over 5,000 bytes: longer than the message buffer.
  std::string long_path = dir.path().string();
  while (long_path.size() < 5000) long_path.append("/").append(200, 'd');
  long_path += "/s.script";
  const RunResult long_result = runTool({long_path});
  BOOST_TEST(long_result.exit_status == 1);
  BOOST_TEST(long_result.err ==
             "script_parser: " + long_path + ": open script file failed! (File name too long)\n");
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
