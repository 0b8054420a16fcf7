// Decimal text to double: which numbers out of a double's range are too large and
// which round to zero follows from their decimal magnitude, however written.
#include "util/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using brx::decimal::Fault;
using brx::decimal::to_double;

const std::string k400Zeros(400, '0');

TEST(Decimal, RangeByMagnitude) {
  struct Row {
    std::string text;
    std::optional<double> value;  // nothing: too large
  };
  const std::vector<Row> rows = {
      {"1.5", 1.5},
      {"-2e3", -2000.0},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"1e308", 1e308},
      {"1e309", std::nullopt},
      {"-1e309", std::nullopt},
      {"1" + k400Zeros, std::nullopt},
      // 1e390 written with a negative exponent is still too large.
      {"1" + k400Zeros + "e-10", std::nullopt},
      {"1" + k400Zeros + ".5e-10", std::nullopt},
      {"0.0001" + k400Zeros + "e393", std::nullopt},
      // As many digits, but the value is tiny: it rounds to zero.
      {"0." + k400Zeros + "1", 0.0},
      {"-0." + k400Zeros + "1", -0.0},
      {"1e-400", 0.0},
      {"00000000001e-400", 0.0},
      {"1" + k400Zeros + "e-800", 0.0},
      {"0." + k400Zeros + "1e500", 1e99},
      {"4.9e-324", 4.9e-324},
      {"1e-99999999999999999999999", 0.0},
      {"1e99999999999999999999999", std::nullopt},
      {"0e99999999999999999999999", 0.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.size() > 40 ? row.text.substr(0, 20) + "…" + row.text.substr(row.text.size() - 12) : row.text);
    const auto got = to_double(row.text);
    if (!row.value) {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error(), Fault::TooLarge);
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, *row.value);
    EXPECT_EQ(std::signbit(*got), std::signbit(*row.value));
  }
}

TEST(Decimal, MalformedTexts) {
  for (const std::string text : {"", "-", "+", ".", "e5", "1e", "1e+", "1.5 ", " 1", "0x10", "inf", "nan", "1..2", "--1"}) {
    const auto got = to_double(text);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_EQ(got.error(), Fault::Malformed) << text;
  }
}

}  // namespace
