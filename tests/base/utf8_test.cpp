/*
 * Pins down how the UTF-8 helpers treat valid text and, above all, broken bytes. Tables of byte
 * sequences go through validation, trimming and cutting, while counting, decoding, lower-casing
 * and repair are checked on single cases. One rule links them: an invalid byte stands alone, so it
 * counts as one, decodes as U+FFFD with a step of one byte, and is kept by trim.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace vaskel {
namespace {

using namespace std::string_view_literals;

TEST(Utf8Test, Validation) {
  // The sv literals carry their own length, so the row with a NUL inside is checked over all three
  // bytes; made from a plain char pointer, the view would end after "a".
  const struct {
    std::string_view text;
    bool valid;
  } rows[] = {
      {""sv, true},
      {"plain ascii"sv, true},
      {"计划提醒"sv, true},
      {"\xF0\x9F\x98\x80"sv, true},          // U+1F600
      {"\xF4\x8F\xBF\xBF"sv, true},          // U+10FFFF, the last code point
      {"a\0b"sv, true},                      // NUL is a character
      {"\xED\x9F\xBF"sv, true},              // U+D7FF, just below the surrogates
      {"\xC0\xAF"sv, false},                 // overlong "/"
      {"\xC1\xBF"sv, false},
      {"\xE0\x80\xAF"sv, false},
      {"\xE0\x9F\xBF"sv, false},
      {"\xF0\x80\x80\xAF"sv, false},
      {"\xF0\x8F\xBF\xBF"sv, false},
      {"\xED\xA0\x80"sv, false},             // U+D800, a surrogate
      {"\xED\xBF\xBF"sv, false},             // U+DFFF
      {"\xF4\x90\x80\x80"sv, false},         // above U+10FFFF
      {"\xF5\x80\x80\x80"sv, false},
      {"\x80"sv, false},                     // a lone continuation byte
      {"\xE4\xB8"sv, false},                 // cut short
      {"\xE4\xB8\xAD\xE4"sv, false},
      {"\xFF"sv, false},
      {"\xC2\x41"sv, false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_valid_utf8(row.text), row.valid) << ::testing::PrintToString(row.text);
}

TEST(Utf8Test, TrimRemovesUnicodeWhiteSpaceOnly) {
  // Trimming from the end has to find where a character really starts. In E3 C2 85 the last two
  // bytes are U+0085 and go, which leaves the lone E3; in E4 B8 AD 80 the final 80 belongs to no
  // character and stays.
  const struct {
    std::string_view text;
    std::string_view trimmed;
  } rows[] = {
      {"  a b  "sv, "a b"sv},
      {"\t\n\v\f\r a\r\n"sv, "a"sv},
      {"\xE3\x80\x80计划\xE3\x80\x80"sv, "计划"sv},               // U+3000 ideographic space
      {"\xC2\xA0x\xC2\x85"sv, "x"sv},                           // U+00A0, U+0085
      {"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8Ax"sv, "x"sv},       // U+1680, U+2000, U+200A
      {"x\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F"sv, "x"sv},  // U+2028, U+2029, U+202F, U+205F
      {"\xE2\x80\x8Bx\xE2\x80\x8B"sv, "\xE2\x80\x8Bx\xE2\x80\x8B"sv},  // U+200B is not white space
      {"\xEF\xBB\xBFx"sv, "\xEF\xBB\xBFx"sv},                   // nor is U+FEFF
      {"   "sv, ""sv},
      {"\xE3\x80\x80"sv, ""sv},
      {""sv, ""sv},
      // Invalid bytes are never white space, even when they look like part of one.
      {" \xA0 "sv, "\xA0"sv},
      {" \x85"sv, "\x85"sv},
      {"x \xC2"sv, "x \xC2"sv},
      {"\xE3\x80 x"sv, "\xE3\x80 x"sv},
      {"x\x80\x80\x80 "sv, "x\x80\x80\x80"sv},
      {"\xE4\xB8\xAD\x80 "sv, "\xE4\xB8\xAD\x80"sv},
      {"\xE3\xC2\x85"sv, "\xE3"sv},
      {"\x80\xE3\x80\x80"sv, "\x80"sv},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(trim(row.text), row.trimmed) << ::testing::PrintToString(row.text);
    EXPECT_EQ(trim_copy(row.text), row.trimmed);
  }
}

TEST(Utf8Test, CountsAndCutsByCodePoint) {
  EXPECT_EQ(count_code_points("计划提醒abc"), 7u);
  EXPECT_EQ(count_code_points("\xF0\x9F\x98\x80"), 1u);
  EXPECT_EQ(count_code_points(""), 0u);
  EXPECT_EQ(count_code_points("\xFF\xFE"), 2u);    // each invalid byte counts once
  // The start of a three-byte character with its last byte missing is two invalid bytes, not one
  // partial character.
  EXPECT_EQ(count_code_points("\xE4\xB8"), 2u);

  EXPECT_EQ(first_code_points("计划提醒", 2), "计划");
  // size() counts bytes: two characters of three bytes each.
  EXPECT_EQ(first_code_points("计划提醒", 2).size(), 6u);
  EXPECT_EQ(first_code_points("计划", 5), "计划");
  EXPECT_EQ(first_code_points("计划", 0), "");
  EXPECT_EQ(first_code_points("a\xF0\x9F\x98\x80z", 2), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(first_code_points("\xFF\xFEz", 2), "\xFF\xFE");
}

TEST(Utf8Test, CutAtCharBoundaryNeverSplitsACharacter) {
  // Each character of "中文" takes three bytes, so the boundaries are 0, 3 and 6. A limit of 5 falls
  // inside the second character and goes back to 3, a limit of 2 goes back to 0, and a limit of 10
  // gives the whole text.
  const struct {
    std::string_view text;
    std::size_t bytes;
    std::string_view cut;
  } rows[] = {
      {"中文"sv, 6, "中文"sv}, {"中文"sv, 10, "中文"sv}, {"中文"sv, 5, "中"sv}, {"中文"sv, 4, "中"sv},
      {"中文"sv, 3, "中"sv},   {"中文"sv, 2, ""sv},      {"ab中"sv, 4, "ab"sv},  {"abc"sv, 2, "ab"sv},
      {"a\xF0\x9F\x98\x80"sv, 4, "a"sv},                {""sv, 0, ""sv},
  };
  for (const auto& row : rows) {
    const std::string_view cut = cut_at_char_boundary(row.text, row.bytes);
    EXPECT_EQ(cut, row.cut) << row.text << " at " << row.bytes;
    EXPECT_TRUE(is_valid_utf8(cut));
  }
}

TEST(Utf8Test, DecodeAndAppendRoundTrip) {
  // The values cover each encoded length: U+0024 takes one byte, U+00A2 two, U+20AC and U+3000
  // three, U+10348 and U+10FFFF four.
  for (char32_t code_point : {U'\x24', U'\xA2', U'\x20AC', U'\x3000', U'\x10348', U'\x10FFFF'}) {
    std::string text;
    append_code_point(text, code_point);
    EXPECT_TRUE(is_valid_utf8(text));
    std::size_t position = 0;
    EXPECT_EQ(decode_code_point(text, position), code_point);
    EXPECT_EQ(position, text.size());
  }
  std::size_t position = 0;
  // ED A0 80 has the shape of a three-byte character, yet only ED is consumed, so a loop over the
  // text would go on at A0.
  EXPECT_EQ(decode_code_point("\xED\xA0\x80", position), U'\xFFFD');  // a surrogate
  EXPECT_EQ(position, 1u);
}

TEST(Utf8Test, AsciiLowerLeavesOtherBytes) {
  EXPECT_EQ(ascii_lower(" WeeKLY "), " weekly ");
  // C3 84 is "Ä"; it stays as it is, because only ASCII letters are lowered.
  EXPECT_EQ(ascii_lower("DAILY \xC3\x84"), "daily \xC3\x84");
  EXPECT_EQ(ascii_lower(""), "");
}

TEST(Utf8Test, LossyUtf8ReplacesEachInvalidByteAndKeepsValidText) {
  EXPECT_EQ(lossy_utf8("铃声.wav"), "铃声.wav");
  // The literals are split before "b" because a hex escape takes every hex digit that follows, and
  // "b" is one.
  EXPECT_EQ(lossy_utf8("a\xFF\xFE" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  EXPECT_EQ(lossy_utf8("\xE9\x93"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // a cut-off character
  EXPECT_TRUE(is_valid_utf8(lossy_utf8("\xC0\xAF")));
}

}  // namespace
}  // namespace vaskel
