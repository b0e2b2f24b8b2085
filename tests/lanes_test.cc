#include "line_kernels/lanes.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "test_support.h"

namespace script_parser {
namespace {

using line_kernels::lanes::kLaneBytes;
using line_kernels::lanes::Lane;
using line_kernels::lanes::LaneReader;
using line_kernels::lanes::LaneWriter;
using line_kernels::lanes::loadLane;

// A buffer whose start is a slot's, with every byte different from its
// neighbours, so that a lane joined or merged a byte off shows.
struct alignas(kLaneBytes) Bytes {
  static constexpr std::size_t kSize = 16 * kLaneBytes;
  char at[kSize];

  explicit Bytes(char first) {
    for (std::size_t i = 0; i < kSize; ++i) at[i] = static_cast<char>(first + i * 7);
  }
};

// Returns the lane at `from` as memory holds it.
Lane laneAt(const char* from) {
  Lane lane = 0;
  std::memcpy(&lane, from, kLaneBytes);
  return lane;
}

template <bool kAligned>
void checkReads() {
  const Bytes bytes('a');
  // From every byte of two slots, a run of lanes; and single lanes.
  for (std::size_t from = kLaneBytes; from < 3 * kLaneBytes; ++from) {
    BOOST_TEST_CONTEXT((kAligned ? "through slots" : "as they lie") << ", from byte " << from) {
      LaneReader<kAligned> reader(bytes.at + from);
      for (std::size_t offset = 0; offset < 4 * kLaneBytes; offset += kLaneBytes) {
        BOOST_TEST(reader.at(offset) == laneAt(bytes.at + from + offset));
      }
      BOOST_TEST(loadLane<kAligned>(bytes.at + from) == laneAt(bytes.at + from));
    }
  }
}

BOOST_AUTO_TEST_SUITE(lanes)

BOOST_AUTO_TEST_CASE(reads_the_lanes_at_every_byte_of_a_slot_either_way) {
  checkReads<false>();
  checkReads<true>();
}

BOOST_AUTO_TEST_CASE(loads_a_lane_from_the_slots_that_hold_it_alone) {
  // A lane that ends, or starts, at an inaccessible page: a read of any other
  // slot faults.
  const testing::GuardedBytes bytes(kLaneBytes);
  std::fill(bytes.begin(), bytes.end(), 'q');
  const Lane qs = laneAt(bytes.begin());
  BOOST_TEST(loadLane<true>(bytes.end() - kLaneBytes) == qs);
  BOOST_TEST(loadLane<true>(bytes.begin()) == qs);
  BOOST_TEST(loadLane<false>(bytes.end() - kLaneBytes) == qs);
}

template <bool kAligned>
void checkWrites() {
  const Bytes source('A');
  for (std::size_t to = 2 * kLaneBytes; to < 3 * kLaneBytes; ++to) {
    for (std::size_t count = 1; count <= 4; ++count) {
      BOOST_TEST_CONTEXT((kAligned ? "through slots" : "as they lie")
                         << ", " << count << " lanes to byte " << to) {
        Bytes out('0');
        const Bytes before = out;
        LaneWriter<kAligned> writer(out.at + to);
        const std::size_t end = count * kLaneBytes;
        for (std::size_t offset = 0; offset < end; offset += kLaneBytes) {
          writer.put(offset, laneAt(source.at + offset));
        }
        writer.finish(end);
        // The lanes, in order; the bytes before them as they were; and
        // nothing changed from a lane past their end on.
        BOOST_TEST(std::string(out.at + to, end) == std::string(source.at, end));
        BOOST_TEST(std::string(out.at, to) == std::string(before.at, to));
        const std::size_t untouched = to + end + kLaneBytes;
        BOOST_TEST(std::string(out.at + untouched, Bytes::kSize - untouched) ==
                   std::string(before.at + untouched, Bytes::kSize - untouched));
      }
    }
  }
}

BOOST_AUTO_TEST_CASE(writes_lanes_to_every_byte_of_a_slot_and_keeps_the_bytes_around_them) {
  checkWrites<false>();
  checkWrites<true>();
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
