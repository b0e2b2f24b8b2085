// The tool end to end on POSIX systems: what needs fork, FIFOs, signals,
// resource limits, /dev/full or a second user.
#include <boost/test/unit_test.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "tool_runner.h"

namespace script_parser {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That question is
// nested because a preprocessor without __has_feature could not parse it in the same condition.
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
  // Root reads anything, so run the tool as nobody then.
  RunOptions options;
  options.as_unprivileged_user = ::geteuid() == 0;
  if (options.as_unprivileged_user) {
    // Others get search permission only, mode 0701, so that the refusal comes from the file's own
    // mode 0 and not from the directory above it.
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  }
  const RunResult result = runTool({path}, options);
  BOOST_TEST(result.exit_status == 1);
  BOOST_TEST(result.out == "");
  BOOST_TEST(result.err ==
             "script_parser: " + path + ": open script file failed! (Permission denied)\n");
}

BOOST_AUTO_TEST_CASE(a_full_output_device_is_reported) {
  // Opening /dev/full succeeds and a write to it fails with ENOSPC, so the tool gets as far as its
  // output before anything goes wrong.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  BOOST_TEST_REQUIRE(full >= 0);
  RunOptions options;
  options.stdout_fd = full;
  const RunResult result = runTool({fixture("worked_example.script")}, options);
  ::close(full);
  BOOST_TEST(result.exit_status == 1);
  BOOST_TEST(result.err == "script_parser: write error (No space left on device)\n");
}

BOOST_AUTO_TEST_CASE(a_closed_pipe_ends_the_tool_quietly) {
  int pipe_fds[2];
  // With the read end closed before the tool starts, its first write already finds no reader, so
  // the result does not depend on timing.
  BOOST_TEST_REQUIRE(::pipe2(pipe_fds, O_CLOEXEC) == 0);
  ::close(pipe_fds[0]);
  RunOptions options;
  options.stdout_fd = pipe_fds[1];
  const RunResult result = runTool({fixture("worked_example.script")}, options);
  ::close(pipe_fds[1]);
  BOOST_TEST(result.signal == SIGPIPE);
  BOOST_TEST(result.err == "");
}

// AddressSanitizer reserves terabytes of address space, so no limit fits it.
// (A precondition, not enable_if: running the suite by name enables its cases.)
BOOST_AUTO_TEST_CASE(a_line_too_long_for_memory_is_reported_after_the_lines_before_it,
                     *utf::precondition([](utf::test_unit_id) { return !kAddressSanitizer; })) {
  TempDir dir;
  const std::string path = dir.file("huge.script");
  constexpr std::size_t kHuge = std::size_t{256} << 20;
  writeFile(path, "# fits\nls -l\n" + std::string(kHuge, 'x') + "\nnever reached\n");
  RunOptions options;
  // 160 MiB cannot hold the 256 MiB third line. The two short lines before it must still come out,
  // and the one after it must not.
  options.address_space = 160ULL << 20;
  const RunResult result = runTool({path}, options);
  BOOST_TEST(result.exit_status == 1);
  BOOST_TEST(result.out == "# fits\nls\nls+-l+\n");
  BOOST_TEST(result.err == "script_parser: " + path + ": line 3 is too long to hold in memory\n");
}

// Reads from `fd` until `wanted` bytes have come or 10 s pass.
std::string readWithTimeout(int fd, std::size_t wanted) {
  std::string got;
  char chunk[4096];
  // With `wanted` at 0 nothing is read. Otherwise a whole chunk is kept, so surplus output is
  // returned too and makes the caller's comparison fail.
  while (got.size() < wanted) {
    pollfd ready{fd, POLLIN, 0};
    // The 10 s limit is for one wait, so it starts again after bytes arrive.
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
  // The tool is started before the FIFO is opened for writing, since that open blocks until a
  // reader has opened the other end.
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
  };
  for (const auto& step : steps) {
    BOOST_TEST_REQUIRE(::write(writer, step.line.data(), step.line.size()) ==
                       static_cast<ssize_t>(step.line.size()));
    // The step "part" expects nothing and so reads nothing; output sent too early for it would
    // turn up at the front of the next step's bytes.
    BOOST_TEST(readWithTimeout(out_pipe[0], step.output.size()) == step.output);
  }
  ::write(writer, "last", 4);
  ::close(writer);
  // Asking for 1 MiB, more than will come, reads on to end of file. That can arrive only because
  // the parent has closed its own copy of the write end.
  BOOST_TEST(readWithTimeout(out_pipe[0], 1 << 20) == "last\nlast+\n");
  ::close(out_pipe[0]);

  RunResult result;
  waitTool(pid, result);
  BOOST_TEST(result.exit_status == 0);
  BOOST_TEST(err.contents() == "");
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
