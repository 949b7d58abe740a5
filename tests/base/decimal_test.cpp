/*
 * Tables of texts fix which decimal integers the two parsers accept and the value each gives. A
 * malformed text and a number out of range are both expected as nullopt, not as a clamped or
 * partly read value.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace vaskel {
namespace {

// The negative range reaches one further than the positive: 9223372036854775808 is refused, yet
// the same digits after a minus are INT64_MIN.
TEST(ParseInt64TextTest, WholeSignedIntegersOnly) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } rows[] = {
      {"7", 7}, {"+12", 12}, {"-3", -3}, {"007", 7}, {"-0", 0},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {" 7", std::nullopt}, {"7 ", std::nullopt},
      {"1.0", std::nullopt}, {"1e3", std::nullopt}, {"--1", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_int64_text(row.text), row.value) << row.text;
}

TEST(ParseDecimalTest, TheSignRuleDecidesWhatMayStandBeforeTheDigits) {
  const struct {
    const char* text;
    // Says which single sign may stand first: none, a plus, or either. A second sign is refused
    // under each rule tested.
    DecimalSign sign;
    std::optional<int> value;
  } rows[] = {
      {"42", DecimalSign::kNone, 42},         {"+42", DecimalSign::kNone, std::nullopt},
      {"-42", DecimalSign::kNone, std::nullopt}, {"+42", DecimalSign::kPlus, 42},
      {"-42", DecimalSign::kPlus, std::nullopt}, {"-42", DecimalSign::kPlusOrMinus, -42},
      {"+-4", DecimalSign::kPlusOrMinus, std::nullopt}, {"-+4", DecimalSign::kPlusOrMinus, std::nullopt},
      {"++4", DecimalSign::kPlus, std::nullopt}, {"4-", DecimalSign::kPlusOrMinus, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(parse_decimal<int>(row.text, row.sign), row.value) << row.text;
  }
}

TEST(ParseDecimalTest, TheTypeBoundsTheValue) {
  EXPECT_EQ(parse_decimal<std::uint16_t>("65535"), 65535);
  EXPECT_EQ(parse_decimal<std::uint16_t>("65536"), std::nullopt);
  // An unsigned type takes no minus even where the rule admits one, while parse_int64_text reads
  // "-0" as 0.
  EXPECT_EQ(parse_decimal<std::uint16_t>("-0", DecimalSign::kPlusOrMinus), std::nullopt);
  EXPECT_EQ(parse_decimal<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  // One past the maximum, which would wrap to 0 if overflow went unchecked.
  EXPECT_EQ(parse_decimal<std::uint64_t>("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_decimal<int>("08"), 8);  // leading zeros are digits like any other
}

}  // namespace
}  // namespace vaskel
