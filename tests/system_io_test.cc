/*
 * Checks writeAll against scripted write results, then openForReading and readSome against a real
 * file. The write cases replace the system call with ScriptedWrites::call, so short, interrupted
 * and failing writes come in a fixed order and descriptor 7 is just a number passed along. The
 * large-file case uses a temporary sparse file instead.
 */
#include "system_io.h"

#include <boost/test/unit_test.hpp>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "test_support.h"

namespace script_parser {
namespace {

using testing::ScriptedWrites;
using Step = ScriptedWrites::Step;

BOOST_AUTO_TEST_SUITE(system_io)

BOOST_AUTO_TEST_CASE(write_all_delivers_every_byte_or_says_why_not) {
  const std::string message = "every byte of this must arrive once, in order";
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool delivered;
    int error;                  // errno after a failure
    std::size_t bytes_written;  // what the writes took, in all
  };
  // A step of 1000 exceeds the 45-byte message, so it takes whatever is left: after 3, 1 and 7
  // bytes, the last write takes 34.
  const Case cases[] = {
      {"one full write", {{1000}}, true, 0, message.size()},
      {"short writes", {{3}, {1}, {7}, {1000}}, true, 0, message.size()},
      {"interrupted before and between writes",
       {{-1, EINTR}, {5}, {-1, EINTR}, {-1, EINTR}, {1000}},
       true,
       0,
       message.size()},
      {"a write that takes nothing", {{4}, {0}}, false, ENOSPC, 4},
      {"a failing write", {{2}, {-1, EIO}}, false, EIO, 2},
      {"EAGAIN is a failure, not retried", {{-1, EAGAIN}, {1000}}, false, EAGAIN, 0},
  };
  for (const Case& c : cases) {
    BOOST_TEST_CONTEXT(c.name) {
      const ScriptedWrites writes(c.steps);
      errno = 0;
      const bool delivered = writeAll(7, message.data(), message.size(), ScriptedWrites::call);
      // Saved at once, since the checks below may themselves change errno.
      const int error = errno;
      BOOST_TEST(delivered == c.delivered);
      if (!c.delivered) BOOST_TEST(error == c.error);
      BOOST_TEST(writes.written() == message.substr(0, c.bytes_written));
    }
  }
}

BOOST_AUTO_TEST_CASE(write_all_of_nothing_makes_no_call) {
  const ScriptedWrites writes({{-1, EIO}});
  // The scripted EIO would make the call fail if an empty buffer still led to a write.
  BOOST_TEST(writeAll(7, "", 0, ScriptedWrites::call));
  BOOST_TEST(writes.calls() == 0U);
}

BOOST_AUTO_TEST_CASE(a_script_larger_than_two_gib_opens_and_reads) {
  // Past 2^31 bytes a file offset needs 64 bits; a 32-bit build without them
  // could not even open it (EOVERFLOW). The file is sparse: it takes no room.
  testing::TempDir dir;
  const std::string path = dir.file("large.script");
  testing::writeFile(path, "ls\n");
  // The size is 4294967297, which cut to 32 bits would be 1.
  std::filesystem::resize_file(path, (std::uintmax_t{1} << 32) + 1);
  const int fd = openForReading(path.c_str());
  BOOST_TEST_REQUIRE(fd >= 0, "open failed: " << systemReason(errno));
  char start[4] = {};
  BOOST_TEST(readSome(fd, start, sizeof start) == 4);
  // The fourth byte is a zero from the extension, so the expected string needs its explicit
  // length.
  BOOST_TEST(std::string(start, 4) == std::string("ls\n\0", 4));
  closeFile(fd);
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
