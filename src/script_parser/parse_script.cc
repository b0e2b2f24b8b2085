#include "parse_script.h"

#include <boost/test/unit_test.hpp>

#include <cerrno>
#include <string_view>

#include "byte_source.h"
#include "diagnostics.h"
#include "line_kernels/kernel_table.h"
#include "line_reader.h"
#include "output_buffer.h"
#include "script_divider.h"
#include "system_io.h"

namespace script_parser {
namespace {

// The script as an open file descriptor, closed when it goes.
class ScriptFile {
 public:
  // open_error_ is declared after fd_, so it reads errno after the open.
  explicit ScriptFile(const char* path)
      : fd_(path == nullptr ? -1 : openForReading(path)),
        open_error_(path == nullptr ? ENOENT : errno) {}
  ~ScriptFile() { close(); }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  bool is_open() const { return fd_ >= 0; }  // NOLINT(readability-identifier-naming)
  int fd() const { return fd_; }
  int openError() const { return open_error_; }

  void close() {
    if (fd_ >= 0) closeFile(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  int open_error_;
};

int reportFailure(std::string_view path, const DivideResult& result) {
  switch (result.status) {
    case DivideStatus::done:
      return 0;
    case DivideStatus::read_error:
      printError({path, ": read error (", systemReason(result.error), ")"});
      break;
    case DivideStatus::write_error:
      printError({"write error (", systemReason(result.error), ")"});
      break;
    case DivideStatus::line_too_long:
      printError({path, ": line ", DecimalText(result.line_number).view(),
                  " is too long to hold in memory"});
      break;
  }
  return 1;
}

}  // namespace

int parseScript(const char* path) {
  ScriptFile script(path);
  BOOST_TEST_REQUIRE(script.is_open(), "open script file failed!");
  const std::string_view shown_path = path == nullptr ? "" : path;
  if (!script.is_open()) {
    printError({shown_path, ": open script file failed! (", systemReason(script.openError()), ")"});
    return 1;
  }

  FdByteSource source(script.fd());
  LineReader reader(source);
  OutputBuffer out(kStandardOutput);
  if (!reader.hasBuffer() || !out.hasBuffer()) {
    // Reported here rather than thrown: with memory this short, throwing
    // could itself fail and abort the tool.
    printError({"memory exhausted"});
    return 1;
  }
  const DivideResult result = divideScript(reader, out, bestLineKernel());

  script.close();
  BOOST_TEST(true);
  return reportFailure(shown_path, result);
}

}  // namespace script_parser
