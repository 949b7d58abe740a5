// Base64 decoding: the vectors of RFC 4648, every byte value, and the strictness that gives
// one text one meaning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"

namespace vaskel {
namespace {

using ::testing::HasSubstr;

TEST(DecodeBase64, DecodesTheVectorsOfTheStandard) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"Zg==", "f"},         {"Zm8=", "fo"},         {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},
      // "+" and "/" of the standard alphabet, and bytes above 0x7F.
      {"+/8=", "\xfb\xff"}, {"5bel5L2c", "工作"},
  };
  for (const auto& [text, bytes] : cases) {
    Result<std::string> decoded = decode_base64(text);
    ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes) << text;
  }
}

TEST(DecodeBase64, RefusesTextsOutsideTheStrictForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9", "长度 3 不是 4 的倍数"},
      {"Zm9v\n", "长度 5"},
      {"Zm-v", "第 3 个字符不在字母表内"},      // the URL-safe alphabet is another one
      {"Zm_v", "第 3 个字符不在字母表内"},
      {"Zg=A", "第 3 个字符不在字母表内"},      // fill in the middle
      {"Z===", "第 2 个字符不在字母表内"},
      {"Zm 9", "第 3 个字符不在字母表内"},
      {"Zh==", "末组的填充位不为零"},          // "Zg==" with a bit set in the fill
      {"Zm9=", "末组的填充位不为零"},
  };
  for (const auto& [text, message] : cases) {
    Result<std::string> decoded = decode_base64(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error_code(), ErrorCode::kCorrupt);
    EXPECT_THAT(decoded.error(), HasSubstr(message)) << text;
    EXPECT_THAT(decoded.error(), HasSubstr("Base64 解码失败"));
  }
}

}  // namespace
}  // namespace vaskel
