/*
 * Checks that DecimalText turns unsigned 64-bit counts into plain decimal digits, without
 * separators or leading zeros.
 */
#include "diagnostics.h"

#include <boost/test/unit_test.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace script_parser {
namespace {

BOOST_AUTO_TEST_SUITE(diagnostics)

BOOST_AUTO_TEST_CASE(writes_counts_of_every_size_in_decimal) {
  // The values include 2^32, which 32 bits cannot hold, and the 64-bit maximum, whose 20 digits
  // are the longest text possible.
  const struct {
    std::uint64_t value;
    std::string text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {999'999, "999999"},
      {1'000'003, "1000003"},
      {4'294'967'296, "4294967296"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
  };
  for (const auto& c : cases) {
    BOOST_TEST(std::string(DecimalText(c.value).view()) == c.text);
  }
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
