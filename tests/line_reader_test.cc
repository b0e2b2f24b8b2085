/*
 * Feeds a LineReader from in-memory sources that set how many bytes a read may deliver, then
 * checks the lines, fill statuses and buffer sizes that result. Most cases go through readAll,
 * which drains the buffered lines before it asks for another fill. The others call fill and
 * nextLine by hand, to pin down the moment a line or the end becomes visible.
 */
#include "line_reader.h"

#include <boost/test/unit_test.hpp>

#include <cerrno>
#include <string>
#include <vector>

#include "test_support.h"

namespace script_parser {
namespace {

using namespace std::string_literals;
using testing::ScriptedSource;

struct ReadOutcome {
  std::vector<std::string> lines;
  // Reaching the end also reports more, so this value still stands after a run without errors, and
  // any other value means a fill failed.
  FillStatus last_fill = FillStatus::more;
};

// Reads every line the way the tool does, stopping at the first failed fill.
ReadOutcome readAll(LineReader& reader) {
  ReadOutcome outcome;
  // The view points at text held by the reader, and a later fill may move that text, so each line
  // is copied into a string before the next fill.
  std::string_view line;
  for (;;) {
    while (reader.nextLine(&line)) outcome.lines.emplace_back(line);
    if (reader.atEnd()) return outcome;
    outcome.last_fill = reader.fill();
    if (outcome.last_fill != FillStatus::more) return outcome;
  }
}

struct Case {
  // Expected lines carry no line end. One CR directly before an LF goes with it, and any other CR
  // stays: "a\r\r\n" gives "a\r", and "a\r" without an LF stays whole.
  std::string input;
  std::vector<std::string> lines;
};

BOOST_AUTO_TEST_SUITE(line_reader)

BOOST_AUTO_TEST_CASE(splits_lines_whatever_the_read_sizes) {
  // The case with a NUL needs the s suffix, because a string built from a plain literal would stop
  // at the NUL.
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"mixed\nends\r\nhere", {"mixed", "ends", "here"}},
      {"\r\n", {""}},
      {"\r", {"\r"}},
      {"a\r", {"a\r"}},
      {"a\r\r\n", {"a\r"}},
      {"\ra\rb\r\n", {"\ra\rb"}},
      {"a\n\r", {"a", "\r"}},
      {"nul\0byte\n\xff\x80\n"s, {"nul\0byte"s, "\xff\x80"}},
      {"a line longer than the smallest buffer\nand another one\n",
       {"a line longer than the smallest buffer", "and another one"}},
  };
  // One-byte reads put a CR and its LF in separate fills, and a capacity of 1 makes the buffer
  // grow for nearly every line.
  const std::vector<std::vector<std::size_t>> read_patterns = {{1}, {2}, {3, 1}, {7}, {4096}};
  const std::size_t capacities[] = {1, 4, LineReader::kDefaultCapacity};
  for (const Case& c : cases) {
    for (const auto& reads : read_patterns) {
      for (const std::size_t capacity : capacities) {
        BOOST_TEST_CONTEXT("input \"" << c.input << "\", first read " << reads[0] << ", capacity "
                                      << capacity) {
          ScriptedSource source(c.input, reads);
          LineReader reader(source, capacity);
          const ReadOutcome outcome = readAll(reader);
          // The inner parentheses turn the comparison into a plain bool, so Boost.Test does not
          // have to print a FillStatus.
          BOOST_TEST((outcome.last_fill == FillStatus::more));
          BOOST_TEST(outcome.lines == c.lines, boost::test_tools::per_element());
          // A last line without an LF counts too: "a\nb" gives 2.
          BOOST_TEST(reader.linesRead() == c.lines.size());
        }
      }
    }
  }
}

BOOST_AUTO_TEST_CASE(hands_out_a_line_after_one_read_without_waiting_for_more) {
  // Six bytes are exactly "first\n", so the line must come out while nothing of the second one has
  // arrived.
  ScriptedSource source("first\nsecond\n", {6});
  LineReader reader(source);
  std::string_view line;
  BOOST_TEST(!reader.nextLine(&line));
  BOOST_TEST((reader.fill() == FillStatus::more));
  BOOST_TEST_REQUIRE(reader.nextLine(&line));
  BOOST_TEST(line == "first");
  BOOST_TEST(!reader.nextLine(&line));
  BOOST_TEST(!reader.atEnd());
}

BOOST_AUTO_TEST_CASE(a_read_error_keeps_the_lines_before_it) {
  // The line "also done" is 9 bytes, so the buffer of 8 must grow before the error comes. The tail
  // "partial" is not handed out, since without an LF only the real end of input completes a line.
  ScriptedSource source("done\nalso done\npartial", {5}, /*fail_at_end=*/true);
  LineReader reader(source, 8);
  const ReadOutcome outcome = readAll(reader);
  BOOST_TEST((outcome.last_fill == FillStatus::read_error));
  BOOST_TEST(reader.error() == EIO);
  const std::vector<std::string> expected = {"done", "also done"};
  BOOST_TEST(outcome.lines == expected, boost::test_tools::per_element());
}

BOOST_AUTO_TEST_CASE(a_line_spanning_many_reads_arrives_whole) {
  // This is 8388608 bytes, so reads of at most 65536 bytes need at least 128 fills before the CR
  // LF arrives.
  constexpr std::size_t kLength = std::size_t{8} << 20;
  std::string input(kLength, 'x');
  input += "\r\nend";
  ScriptedSource source(input, {std::size_t{64} * 1024});
  LineReader reader(source);
  const ReadOutcome outcome = readAll(reader);
  BOOST_TEST_REQUIRE(outcome.lines.size() == 2U);
  BOOST_TEST(outcome.lines[0] == std::string(kLength, 'x'));
  BOOST_TEST(outcome.lines[1] == "end");
}

// Notes how much room each read offered.
class RoomRecordingSource final : public ByteSource {
 public:
  explicit RoomRecordingSource(std::string data) : inner_(std::move(data), {}) {}
  std::ptrdiff_t read(char* into, std::size_t capacity) override {
    // Recorded before the read is passed on, so the read that finds the end has an entry too and
    // the size of rooms is the number of reads.
    rooms.push_back(capacity);
    return inner_.read(into, capacity);
  }
  std::vector<std::size_t> rooms;

 private:
  ScriptedSource inner_;
};

BOOST_AUTO_TEST_CASE(reads_stay_one_block_long_after_the_buffer_grew) {
  // A long line makes the buffer grow; reading further ahead into that room
  // would make memory use run past the longest line.
  constexpr std::size_t kBlock = 1024;
  std::string input(64 * kBlock, 'x');
  // Each LF comes before its short line, so the long line plus 1000 short ones make 1001, the last
  // one ended by the end of input.
  for (int i = 0; i < 1000; ++i) input += "\nshort line";
  RoomRecordingSource source(input);
  LineReader reader(source, kBlock);
  const ReadOutcome outcome = readAll(reader);
  BOOST_TEST(outcome.lines.size() == 1001U);
  // Without any recorded read the loop below would pass having checked nothing.
  BOOST_TEST_REQUIRE(!source.rooms.empty());
  for (const std::size_t room : source.rooms) BOOST_TEST(room <= kBlock);
}

BOOST_AUTO_TEST_CASE(is_at_the_end_only_once_every_buffered_line_is_out) {
  RoomRecordingSource source("a\nb\n");
  LineReader reader(source);
  BOOST_TEST((reader.fill() == FillStatus::more));  // takes all four bytes
  BOOST_TEST((reader.fill() == FillStatus::more));  // finds the end
  BOOST_TEST(!reader.atEnd());
  BOOST_TEST((reader.fill() == FillStatus::more));  // after the end: no read at all
  BOOST_TEST(source.rooms.size() == 2U);
  std::string_view line;
  BOOST_TEST_REQUIRE(reader.nextLine(&line));
  BOOST_TEST(line == "a");
  // The end of input is already known here, but "b" is still buffered.
  BOOST_TEST(!reader.atEnd());
  BOOST_TEST_REQUIRE(reader.nextLine(&line));
  BOOST_TEST(line == "b");
  BOOST_TEST(reader.atEnd());
  BOOST_TEST(!reader.nextLine(&line));
}

BOOST_AUTO_TEST_CASE(moves_a_partial_line_to_the_front_rather_than_grow) {
  // Lines of 6 bytes with their LF, read 5 bytes at a time, through an 8-byte
  // buffer: the partial line always fits once moved to the front.
  std::string input;
  for (int i = 0; i < 200; ++i) input += "abcde\n";
  ScriptedSource source(input, {5});
  LineReader reader(source, 8);
  const ReadOutcome outcome = readAll(reader);
  BOOST_TEST(outcome.lines.size() == 200U);
  // At most 5 bytes of an unfinished line are ever left over, so moving them to the front frees at
  // least 3 of the 8.
  BOOST_TEST(reader.capacity() == 8U);
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
