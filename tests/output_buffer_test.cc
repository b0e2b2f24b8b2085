#include "output_buffer.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "line_division.h"
#include "test_support.h"

namespace script_parser {
namespace {

using testing::MemoryFile;
using testing::ScriptedWrites;
using testing::UnwritableFile;

BOOST_AUTO_TEST_SUITE(output_buffer)

BOOST_AUTO_TEST_CASE(writes_only_when_flushed_or_full) {
  MemoryFile file;
  OutputBuffer out(file.fd(), 8);
  out.append("abc");
  out.append('\n');
  BOOST_TEST(file.size() == 0U);
  out.append("defgh");  // does not fit beside "abc\n": the first four go out
  BOOST_TEST(file.contents() == "abc\n");
  BOOST_TEST(out.flush());
  BOOST_TEST(file.contents() == "abc\ndefgh");
}

BOOST_AUTO_TEST_CASE(writes_nothing_until_full_then_exactly_the_full_buffer) {
  // Each way of appending, filling an 8-byte buffer to the brim, then one byte more.
  enum class Way { bytes, one_by_one, spaces_as_plus };
  for (const Way way : {Way::bytes, Way::one_by_one, Way::spaces_as_plus}) {
    BOOST_TEST_CONTEXT("way " << static_cast<int>(way)) {
      MemoryFile file;
      OutputBuffer out(file.fd(), 8);
      const std::string brim = "ab cd ef";
      switch (way) {
        case Way::bytes:
          out.append(brim);
          break;
        case Way::one_by_one:
          for (const char c : brim) out.append(c);
          break;
        case Way::spaces_as_plus:
          appendSpacesAsPlus(brim, out);
          break;
      }
      BOOST_TEST(file.size() == 0U);
      out.append('!');
      BOOST_TEST(file.contents() == (way == Way::spaces_as_plus ? "ab+cd+ef" : brim));
      BOOST_TEST(out.flush());
      BOOST_TEST(file.size() == 9U);
    }
  }
}

BOOST_AUTO_TEST_CASE(keeps_bytes_in_order_across_block_boundaries) {
  struct Step {
    std::string bytes;
    bool spaces_as_plus;
  };
  const Step steps[] = {
      {"x", false},
      {"a b c d e f g h i j", true},
      {"0123456789abcdefghij", false},  // larger than the buffer
      {" ", true},
      {"", false},
      {"", true},
      {"tail ", true},
  };
  const std::string expected = "xa+b+c+d+e+f+g+h+i+j0123456789abcdefghij+tail+";
  for (const std::size_t capacity : {1, 2, 3, 8, 64}) {
    BOOST_TEST_CONTEXT("capacity " << capacity) {
      MemoryFile file;
      OutputBuffer out(file.fd(), capacity);
      for (const Step& step : steps) {
        if (step.spaces_as_plus) {
          appendSpacesAsPlus(step.bytes, out);
        } else {
          out.append(step.bytes);
        }
      }
      BOOST_TEST(out.flush());
      BOOST_TEST(file.contents() == expected);
    }
  }
}

BOOST_AUTO_TEST_CASE(lends_room_up_to_what_is_wanted_writing_out_a_full_buffer_first) {
  // An 8-byte buffer holding every count of bytes, asked for every size of
  // room from one byte to more than it holds; what is written in the room
  // and committed follows what was gathered.
  for (std::size_t gathered = 0; gathered <= 8; ++gathered) {
    for (std::size_t wanted = 1; wanted <= 10; ++wanted) {
      BOOST_TEST_CONTEXT(gathered << " bytes gathered, " << wanted << " wanted") {
        MemoryFile file;
        OutputBuffer out(file.fd(), 8);
        const std::string before(gathered, 'g');
        out.append(before);
        const std::span<char> room = out.room(wanted);
        const std::size_t free = gathered == 8 ? 8 : 8 - gathered;
        BOOST_TEST(room.size() == std::min(wanted, free));
        BOOST_TEST(file.contents() == (gathered == 8 ? before : ""));
        std::fill(room.begin(), room.end(), 'r');
        out.commit(room.size());
        BOOST_TEST(out.flush());
        BOOST_TEST(file.contents() == before + std::string(room.size(), 'r'));
      }
    }
  }
}

BOOST_AUTO_TEST_CASE(lends_no_room_once_a_write_has_failed) {
  UnwritableFile file;
  OutputBuffer out(file.fd(), 4);
  BOOST_TEST(out.room(4).size() == 4U);
  out.append("abcdef");
  BOOST_TEST(out.failed());
  BOOST_TEST(out.room(1).empty());
  BOOST_TEST(out.room(4).empty());
}

BOOST_AUTO_TEST_CASE(keeps_the_first_write_error) {
  UnwritableFile file;
  OutputBuffer out(file.fd(), 4);
  out.append("ab");
  BOOST_TEST(!out.failed());
  out.append("cdefgh");
  BOOST_TEST(out.failed());
  BOOST_TEST(out.error() == EBADF);
  out.append("more");
  BOOST_TEST(!out.flush());
  BOOST_TEST(out.error() == EBADF);
}

BOOST_AUTO_TEST_CASE(writes_nothing_after_a_failed_write_even_when_writing_would_work_again) {
  // A full non-blocking pipe: EAGAIN once, then room for anything.
  const ScriptedWrites writes({{-1, EAGAIN}, {1 << 20}});
  OutputBuffer out(1, 4, ScriptedWrites::call);
  out.append("abcdef");
  BOOST_TEST(out.failed());
  BOOST_TEST(out.error() == EAGAIN);
  out.append('x');
  out.append("a block larger than the buffer");
  appendSpacesAsPlus("more words here", out);
  BOOST_TEST(!out.flush());
  BOOST_TEST(!out.flush());
  BOOST_TEST(out.error() == EAGAIN);
  BOOST_TEST(writes.calls() == 1U);
  BOOST_TEST(writes.written() == "");
}

#ifndef _WIN32
BOOST_AUTO_TEST_CASE(refuses_a_commit_past_its_free_space_by_stopping_the_process) {
  // In a child process: fill part of an 8-byte buffer, then commit `more`
  // bytes beyond all of its free space (committed first, which is fine).
  const struct {
    std::size_t gathered;
    std::size_t more;
  } cases[] = {{0, 0}, {3, 0}, {0, 1}, {3, 1}, {8, 1}, {3, 100}};
  for (const auto& step : cases) {
    BOOST_TEST_CONTEXT(step.gathered << " bytes gathered, " << step.more << " more") {
      MemoryFile err;
      const pid_t pid = ::fork();
      BOOST_TEST_REQUIRE(pid >= 0);
      if (pid == 0) {
        // The default action, not the test framework's handler.
        if (std::signal(SIGABRT, SIG_DFL) == SIG_ERR) ::_exit(2);
        ::dup2(err.fd(), 2);
        OutputBuffer out(1, 8, ScriptedWrites::call);
        out.append(std::string(step.gathered, 'g'));
        out.commit(8 - step.gathered);
        out.commit(0);
        out.commit(step.more);
        ::_exit(0);
      }
      int status = 0;
      BOOST_TEST_REQUIRE(::waitpid(pid, &status, 0) == pid);
      if (step.more == 0) {
        BOOST_TEST((WIFEXITED(status) && WEXITSTATUS(status) == 0));
        BOOST_TEST(err.contents() == "");
        continue;
      }
      BOOST_TEST((WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT));
      // The message first (an emulator may add a word of its own on the abort).
      const std::string message =
          "script_parser: internal error: output committed past the buffer's free space\n";
      BOOST_TEST(err.contents().substr(0, message.size()) == message);
    }
  }
}
#endif

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
