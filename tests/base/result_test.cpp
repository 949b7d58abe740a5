/*
 * Drives the early-return macros through a short chain, parse_digit to two_digits to check_digits,
 * so that an error made at the bottom has to reach the top with its text and code unchanged, even
 * where a Result<int> failure leaves as a Status.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <string>

namespace vaskel {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return make_error(ErrorCode::kCorrupt, std::string("不是数字：") + c);
  return c - '0';
}

// Two digits read with the early return: the value on success, the first error as it was.
Result<int> two_digits(const std::string& text) {
  VASKEL_ASSIGN_OR_RETURN(const int tens, parse_digit(text.at(0)));
  VASKEL_ASSIGN_OR_RETURN(const int ones, parse_digit(text.at(1)));
  return tens * 10 + ones;
}

Status check_digits(const std::string& text) {
  VASKEL_TRY(two_digits(text));
  return {};
}

TEST(ResultTest, AssignOrReturnYieldsTheValueOrPassesTheErrorOnWithItsCode) {
  EXPECT_EQ(two_digits("42").value(), 42);
  const Result<int> bad = two_digits("4x");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "不是数字：x");
  EXPECT_EQ(bad.error_code(), ErrorCode::kCorrupt);

  // "x4" already fails at the tens digit.
  const Status status = check_digits("x4");
  EXPECT_EQ(status.error(), "不是数字：x");
  EXPECT_EQ(status.error_code(), ErrorCode::kCorrupt);
  EXPECT_TRUE(check_digits("00").ok());
  // An error made without a code counts as kFailed.
  EXPECT_EQ(Status(make_error("失败")).error_code(), ErrorCode::kFailed);
}

}  // namespace
}  // namespace vaskel
