#include "tool_runner.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "test_support.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace script_parser::testing {

std::string toolPath() {
  // No test sets the environment, so nothing can change it under this read.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  const char* installed = std::getenv("SCRIPT_PARSER_TOOL");
  return installed != nullptr && *installed != '\0' ? installed : SCRIPT_PARSER_BINARY;
}
std::string fixture(const std::string& name) { return SCRIPT_PARSER_FIXTURES "/" + name; }

// The command line that runs a binary built for the target, before the
// binary's path: empty for a native build, else the emulator and its options
// (words without spaces, separated by spaces).
#ifdef SCRIPT_PARSER_EMULATOR
constexpr std::string_view kEmulator = SCRIPT_PARSER_EMULATOR;
#else
constexpr std::string_view kEmulator;
#endif

bool toolIsEmulated() { return !kEmulator.empty(); }

void checkFixtureOutputs(std::initializer_list<FixturePair> fixtures, bool as_tool_text) {
  for (const FixturePair& pair : fixtures) {
    BOOST_TEST_CONTEXT(pair.script) {
      const RunResult result = runTool({fixture(pair.script)});
      const std::string expected = readFile(fixture(pair.expected));
      BOOST_TEST(result.exit_status == 0);
      BOOST_TEST(result.err == "");
      BOOST_TEST(result.out == (as_tool_text ? asToolText(expected) : expected));
    }
  }
}

std::string asToolText(const std::string& text) {
#ifdef _WIN32
  std::string converted;
  converted.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
#else
  return text;
#endif
}

#ifdef _WIN32

RunResult runTool(const std::vector<std::string>& args, const RunOptions& options) {
  MemoryFile out;
  MemoryFile err;
  // Started the way a shell starts it: plain handles for stdin, stdout and
  // stderr, none of this runtime's descriptor modes, so the tool's runtime
  // opens its standard streams in text mode as it would from a console.
  const std::string tool = options.tool.empty() ? toolPath() : options.tool;
  std::string command_line = '"' + tool + '"';
  for (const std::string& arg : args) command_line += " \"" + arg + '"';

  const auto handle_of = [](int fd) {
    auto* handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
  };
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = handle_of(options.stdout_fd >= 0 ? options.stdout_fd : out.fd());
  startup.hStdError = handle_of(err.fd());
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
    throw std::runtime_error("cannot start " + tool);
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  ::GetExitCodeProcess(process.hProcess, &exit_code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  RunResult result;
  result.exit_status = static_cast<int>(exit_code);
  result.out = out.contents();
  result.err = err.contents();
  return result;
}

#else

pid_t startTool(const std::vector<std::string>& args, int stdout_fd, int stderr_fd,
                const RunOptions& options) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < kEmulator.size();) {
    const std::size_t end = std::min(kEmulator.find(' ', at), kEmulator.size());
    words.emplace_back(kEmulator.substr(at, end - at));
    at = end + 1;
  }
  words.push_back(options.tool.empty() ? toolPath() : options.tool);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // cppcheck-suppress useStlAlgorithm
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // In the child: only async-signal-safe calls until exec.
    (void)std::signal(SIGPIPE, SIG_DFL);
    if (::dup2(stdout_fd, STDOUT_FILENO) < 0 || ::dup2(stderr_fd, STDERR_FILENO) < 0) ::_exit(126);
    for (const int fd : options.closed_fds) ::close(fd);
    if (options.address_space) {
      const rlimit limit{*options.address_space, *options.address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    const rlimit capture{options.capture_cap, options.capture_cap};
    if (::setrlimit(RLIMIT_FSIZE, &capture) != 0) ::_exit(126);
    // Root's supplementary groups go too: a login shell, or autopkgtest,
    // gives root group 0 as one, and the copy's group (root's) would then
    // deny nobody what its other bits allow.
    if (options.as_unprivileged_user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    // Status 127 alone would not say why: the errno, as a number (strerror
    // is not safe between fork and exec).
    char message[] = "tool_runner: exec failed, errno    \n";
    int code = errno;
    for (std::size_t at = sizeof message - 3; code > 0 && at > sizeof message - 6; --at) {
      message[at] = static_cast<char>('0' + code % 10);
      code /= 10;
    }
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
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

RunResult runTool(const std::vector<std::string>& args, const RunOptions& options) {
  MemoryFile out;
  MemoryFile err;
  RunResult result;
  const int stdout_fd = options.stdout_fd >= 0 ? options.stdout_fd : out.fd();
  waitTool(startTool(args, stdout_fd, err.fd(), options), result);
  result.out = out.contents();
  result.err = err.contents();
  return result;
}

#endif

}  // namespace script_parser::testing
