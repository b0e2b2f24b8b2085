// The tool end to end: the built binary run on fixture files, its stdout and
// stderr compared as bytes, its exit status checked.
#include <boost/test/unit_test.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace script_parser {
namespace {

using testing::MemoryFile;
using testing::readFile;
using testing::writeFile;

#if defined(__SANITIZE_ADDRESS__)
// Settled in steps: GCC's macro first, then Clang's __has_feature, asked only where it exists. The
// memory limit test depends on the answer.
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

const std::string kBinary = SCRIPT_PARSER_BINARY;
const std::string kFixtures = SCRIPT_PARSER_FIXTURES;

// Changes for one run, made in the child between fork and exec, so the test process keeps its own
// limits and user. startTool ignores the stdout_fd here and takes its own parameter; runTool makes
// the choice.
struct RunOptions {
  int stdout_fd = -1;                   // default: captured
  std::optional<rlim_t> address_space;  // RLIMIT_AS for the tool
  bool as_unprivileged_user = false;    // drop root before running
};

// After waitTool, either exit_status or signal has been set and the other keeps its default. `out`
// stays empty when the run was given its own stdout_fd.
struct RunResult {
  int exit_status = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// Starts the tool with `args`; the child's stdout and stderr go to the fds given.
pid_t startTool(const std::vector<std::string>& args, int stdout_fd, int stderr_fd,
                const RunOptions& options = {}) {
  // Built before the fork, because filling a vector allocates and the child must not. The pointers
  // borrow from kBinary and `args`, which outlive the call, and execv does not write to the
  // strings, which is what permits the const_cast.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kBinary.c_str()));
  // cppcheck-suppress useStlAlgorithm
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // In the child: only async-signal-safe calls until exec.
    (void)std::signal(SIGPIPE, SIG_DFL);
    // dup2 clears close-on-exec on the new descriptor, so files opened with O_CLOEXEC still reach
    // the tool as its stdout and stderr. A failed set-up exits with 126 and a failed exec with
    // 127, apart from the 0, 1 and 2 the tests expect of the tool.
    if (::dup2(stdout_fd, STDOUT_FILENO) < 0 || ::dup2(stderr_fd, STDERR_FILENO) < 0) ::_exit(126);
    if (options.address_space) {
      const rlimit limit{*options.address_space, *options.address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (options.as_unprivileged_user && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

void waitTool(pid_t pid, RunResult& result) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

RunResult runTool(const std::vector<std::string>& args, const RunOptions& options = {}) {
  MemoryFile out;
  MemoryFile err;
  RunResult result;
  const int stdout_fd = options.stdout_fd >= 0 ? options.stdout_fd : out.fd();
  // Nothing is drained during the wait, so a pipe passed as stdout_fd must hold the whole output,
  // or the tool would block and the wait never end. The captures are read once the tool has ended.
  waitTool(startTool(args, stdout_fd, err.fd(), options), result);
  result.out = out.contents();
  result.err = err.contents();
  return result;
}

// A fresh directory, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the string must be writable, and creates
    // the directory with mode 0700. If it fails the constructor throws, and the destructor does
    // not run.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "script_parser.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

BOOST_AUTO_TEST_SUITE(cli)

BOOST_AUTO_TEST_CASE(fixture_scripts_give_their_expected_bytes) {
  struct Fixture {
    const char* script;
    const char* expected;
  };
  // The CRLF script is paired with the LF script's expected file: both line ends must give the
  // same bytes.
  const Fixture fixtures[] = {
      {"worked_example.script", "worked_example.expected"},
      {"worked_example_crlf.script", "worked_example.expected"},
      {"empty.script", "empty.expected"},
      {"single_lf.script", "single_lf.expected"},
      {"no_final_lf.script", "no_final_lf.expected"},
      {"edge_cases.script", "edge_cases.expected"},
      {"bytes.script", "bytes.expected"},
  };
  for (const Fixture& fixture : fixtures) {
    BOOST_TEST_CONTEXT(fixture.script) {
      const RunResult result = runTool({kFixtures + "/" + fixture.script});
      BOOST_TEST(result.exit_status == 0);
      BOOST_TEST(result.err == "");
      BOOST_TEST(result.out == readFile(kFixtures + "/" + fixture.expected));
    }
  }
}

BOOST_AUTO_TEST_CASE(only_the_first_argument_is_read) {
  const RunResult result =
      runTool({kFixtures + "/no_final_lf.script", kFixtures + "/worked_example.script", "-x"});
  BOOST_TEST(result.exit_status == 0);
  BOOST_TEST(result.out == "# a\nls\nls+-a+\n");
  BOOST_TEST(result.err == "");
}

BOOST_AUTO_TEST_CASE(lines_of_several_mebibytes_divide_whole) {
  constexpr std::size_t kLength = std::size_t{5} << 20;
  const std::string spaces(kLength, ' ');
  const std::string letters(kLength, 'w');
  const std::string pluses(kLength, '+');
  TempDir dir;
  const std::string path = dir.file("long.script");
  writeFile(path, spaces + "\n" + letters + "\r\n" + spaces + "#" + letters + "\n" + spaces +
                      letters + " " + letters);
  const RunResult result = runTool({path});
  BOOST_TEST(result.exit_status == 0);
  BOOST_TEST(result.err == "");
  // The line of spaces ends in a space and gets no extra '+'. The letters line gives its command
  // word, then itself with a final '+'. The comment comes back unchanged. The last line, without a
  // line end, gives its word, then its pieces with one more '+' at the end.
  const std::string expected = pluses + "\n" + letters + "\n" + letters + "+\n" + spaces + "#" +
                               letters + "\n" + letters + "\n" + pluses + letters + "+" + letters +
                               "+\n";
  BOOST_TEST_REQUIRE(result.out.size() == expected.size());
  // The inner parentheses hand BOOST_TEST a plain bool; otherwise a mismatch would print both
  // strings, some 45 MiB each.
  BOOST_TEST((result.out == expected));
}

BOOST_AUTO_TEST_CASE(failures_are_reported_with_status_and_reason) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    std::string err;
  };
  const std::string missing = dir.file("missing.script");
  const std::string directory = dir.path().string();
  // Status 2 is for wrong usage, 1 for a failure at run time. An empty name fails in open with
  // ENOENT, while a directory can be opened for reading and fails at the read, hence the other
  // message.
  const Case cases[] = {
      {{}, 2, "usage: script_parser SCRIPT\n"},
      {{missing},
       1,
       "script_parser: " + missing + ": open script file failed! (No such file or directory)\n"},
      {{""}, 1, "script_parser: : open script file failed! (No such file or directory)\n"},
      {{directory}, 1, "script_parser: " + directory + ": read error (Is a directory)\n"},
  };
  for (const Case& c : cases) {
    BOOST_TEST_CONTEXT("arguments: " << c.args.size() << (c.args.empty() ? "" : " " + c.args[0])) {
      const RunResult result = runTool(c.args);
      BOOST_TEST(result.exit_status == c.exit_status);
      BOOST_TEST(result.out == "");
      BOOST_TEST(result.err == c.err);
    }
  }
}

BOOST_AUTO_TEST_CASE(an_unreadable_script_is_reported) {
  TempDir dir;
  const std::string path = dir.file("secret.script");
  writeFile(path, "ls\n");
  BOOST_TEST_REQUIRE(::chmod(path.c_str(), 0) == 0);
  // Root reads anything, so run the tool as nobody then.
  RunOptions options;
  options.as_unprivileged_user = ::geteuid() == 0;
  if (options.as_unprivileged_user) {
    // Turns mkdtemp's 0700 into 0701. Without the search bit the unprivileged user would be
    // refused at the directory with the same error text, and the file's mode would go untested.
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
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  BOOST_TEST_REQUIRE(full >= 0);
  RunOptions options;
  options.stdout_fd = full;
  const RunResult result = runTool({kFixtures + "/worked_example.script"}, options);
  ::close(full);
  BOOST_TEST(result.exit_status == 1);
  BOOST_TEST(result.err == "script_parser: write error (No space left on device)\n");
}

BOOST_AUTO_TEST_CASE(a_closed_pipe_ends_the_tool_quietly) {
  int pipe_fds[2];
  BOOST_TEST_REQUIRE(::pipe2(pipe_fds, O_CLOEXEC) == 0);
  ::close(pipe_fds[0]);
  RunOptions options;
  options.stdout_fd = pipe_fds[1];
  const RunResult result = runTool({kFixtures + "/worked_example.script"}, options);
  ::close(pipe_fds[1]);
  // This relies on startTool restoring SIGPIPE's default action: an ignored signal stays ignored
  // across exec, and the tool would then see a failed write instead.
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
  // 167,772,160 bytes of address space against a line of 268,435,456: the line cannot be held
  // however its buffer grows.
  options.address_space = rlim_t{160} << 20;
  const RunResult result = runTool({path}, options);
  BOOST_TEST(result.exit_status == 1);
  BOOST_TEST(result.out == "# fits\nls\nls+-l+\n");
  BOOST_TEST(result.err == "script_parser: " + path + ": line 3 is too long to hold in memory\n");
}

// Reads from `fd` until `wanted` bytes have come or 10 s pass.
std::string readWithTimeout(int fd, std::size_t wanted) {
  std::string got;
  char chunk[4096];
  while (got.size() < wanted) {
    pollfd ready{fd, POLLIN, 0};
    // Output that never comes ends in a short string and a failed comparison instead of a hang.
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

  // This open waits for the tool to open the FIFO for reading, so the two sides are connected
  // before the first step is written.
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
    // Output is checked before the next write, so a tool that held lines back until its input
    // ended would time out here.
    BOOST_TEST(readWithTimeout(out_pipe[0], step.output.size()) == step.output);
  }
  ::write(writer, "last", 4);
  ::close(writer);
  // Closing the writer is what ends the line "last", which has no line end of its own. The
  // oversized request then reads until the tool exits and closes the pipe, so stray output after
  // it is caught too.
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
