// Runs the built tool as a child process for the end-to-end tests and
// captures its standard output and standard error as bytes.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/types.h>
#endif

namespace script_parser::testing {

// The tool, as the build gave it, or as SCRIPT_PARSER_TOOL names it (an
// installed one, say); and the fixture directory, as the build gave it.
std::string toolPath();
std::string fixture(const std::string& name);

// Returns true iff the tool runs under an emulator (a cross build's tests),
// which takes no notice of address-space limits.
bool toolIsEmulated();

// Returns `text` as the tool writes it on this platform: unchanged, or on
// Windows, where its standard streams are in text mode, with every LF as CR LF.
std::string asToolText(const std::string& text);

struct RunOptions {
  int stdout_fd = -1;  // where the tool's stdout goes; default: captured
  std::string tool;    // another copy of the tool to run; default: toolPath()
#ifndef _WIN32
  std::optional<rlim_t> address_space;  // RLIMIT_AS for the tool
  // What the tool may write to its captured stdout and stderr, each: a tool
  // that writes on and on is stopped (SIGXFSZ) there, not left to fill memory.
  rlim_t capture_cap = rlim_t{64} << 20;
  bool as_unprivileged_user = false;  // run as nobody (needs root)
  std::vector<int> closed_fds;        // of 0, 1, 2: closed when the tool starts
#endif
};

struct RunResult {
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// A script fixture and the fixture holding every byte the tool writes for it.
struct FixturePair {
  const char* script;
  const char* expected;
};

// Runs the tool on each script and checks status 0, no message, and exactly
// the expected bytes; with `as_tool_text` those bytes go through asToolText.
void checkFixtureOutputs(std::initializer_list<FixturePair> fixtures, bool as_tool_text);

// Runs the tool with `args` and waits for it to end.
RunResult runTool(const std::vector<std::string>& args, const RunOptions& options = {});

#ifndef _WIN32
// Starts the tool with `args`, its stdout and stderr going to the fds given.
pid_t startTool(const std::vector<std::string>& args, int stdout_fd, int stderr_fd,
                const RunOptions& options = {});

// Waits for the tool started as `pid` and sets result's status fields.
void waitTool(pid_t pid, RunResult& result);
#endif

}  // namespace script_parser::testing
