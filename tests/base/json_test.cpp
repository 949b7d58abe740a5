#include "base/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "support/same_json.h"

namespace vaskel {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(ParseJsonTest, SkipsALeadingByteOrderMark) {
  const Result<Json> parsed = parse_json("\xEF\xBB\xBF{\"a\":1}");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(*parsed, Json::parse(R"({"a":1})"));
  EXPECT_FALSE(parse_json("\xEF\xBB\xBF").ok());
  EXPECT_FALSE(parse_json("[1,\xEF\xBB\xBF 2]").ok());
}

TEST(ParseJsonTest, RefusesDeepNesting) {
  EXPECT_TRUE(parse_json(nested_arrays(kMaxJsonDepth)).ok());
  EXPECT_TRUE(parse_json(nested_objects(kMaxJsonDepth)).ok());
  for (const std::string& text : {nested_arrays(kMaxJsonDepth + 1), nested_objects(kMaxJsonDepth + 1)}) {
    const Result<Json> parsed = parse_json(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), "JSON 嵌套层数过多");
  }
  // Deep enough to overflow the stack of a recursive parser or destructor.
  EXPECT_FALSE(parse_json(nested_arrays(200000)).ok());
  EXPECT_FALSE(parse_json(std::string(200000, '[')).ok());
  EXPECT_TRUE(parse_json(nested_arrays(3), 3).ok());
  EXPECT_FALSE(parse_json(nested_arrays(4), 3).ok());
}

// The loader leaves UTF-8 to the parser: every ill-formed sequence inside a string is refused.
TEST(ParseJsonTest, RefusesIllFormedUtf8InStrings) {
  for (const char* bytes : {"\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\xFF"}) {
    EXPECT_FALSE(parse_json(std::string("[\"") + bytes + "\"]").ok()) << bytes;
  }
  EXPECT_TRUE(parse_json("[\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"]").ok());
}

TEST(ParseJsonTest, BracketsInsideStringsDoNotCount) {
  const std::string brackets(300, '[');
  EXPECT_TRUE(parse_json("[\"" + brackets + "\"]").ok());
  EXPECT_TRUE(parse_json("[\"\\\"" + brackets + "\"]").ok());          // an escaped quote does not end the string
  EXPECT_TRUE(parse_json("[\"\\\\\", " + nested_arrays(3) + "]").ok());  // an escaped backslash does
  EXPECT_FALSE(parse_json("[\"\\\\\", " + nested_arrays(200) + "]").ok());
}

TEST(ParseJsonTest, BadTextsGiveErrorsNotExceptions) {
  for (const char* text : {"", "{", "[1,]", "{\"a\":1} x", "nul", "{'a':1}", "\"\xFF\"", "\"\xED\xA0\x80\"",
                           "[1] // comment", "\"\x01\""}) {
    Result<Json> parsed(make_error(""));
    EXPECT_NO_THROW(parsed = parse_json(text));
    EXPECT_FALSE(parsed.ok()) << text;
    EXPECT_FALSE(parsed.error().empty());
  }
}

// parse_json reads with simdjson and falls back to nlohmann; every text must read as nlohmann
// alone reads it, values and kinds alike, and a refused one with nlohmann's own error text.
// Repeated and disordered members are here as well: both builders sort an object as it closes.
TEST(ParseJsonTest, ReadsEveryTextAsNlohmannDoes) {
  const std::vector<std::string> texts = {
      // What the data files hold, and kinds the fast parser reads differently by itself.
      R"({"plans":[{"id":"a1","importance":3,"remindAt":null,"tags":["会议"],"snoozed":0}]})",
      "5", "-5", "0", "-0", "-0.0", "1.0", "1e2", "1E+2", "2.5e-3", "1e-400", "0.1", "123456789012345678",
      "9223372036854775807", "9223372036854775808", "18446744073709551615",
      // Past 64 bits and past a double: the fast parser refuses, nlohmann reads them.
      "18446744073709551616", "-9223372036854775809", "1e400", "-1e400",
      // Members out of order and repeated: sorted, the last value kept.
      R"({"b":1,"a":2,"c":3})", R"({"a":1,"a":2})", R"({"b":{"y":1,"x":2},"a":[{"d":0,"c":1}],"b":3})",
      R"({"":1," ":2,"\u0000":3,"é":4,"e":5})",
      // Strings: escapes, a pair of surrogates, a NUL, and refusals.
      R"("a\u0000b\n\t\"\\\/")", R"("\ud83d\ude00")", R"("\u00e9")", R"("\ud800")", R"("\udc00")",
      R"("\ud800\u0041")", "\"\xFF\"", "\"\xED\xA0\x80\"", "\"\x01\"", "\"\xE4\xB8\"",
      // Refused shapes.
      "", " ", "{", "[1,]", R"({"a":1} x)", "nul", "{'a':1}", "[1] // comment", "01", "+1", ".5", "1.", "[1 2]",
      R"({"a" 1})", "{1:2}", "\"abc", "tru", "NaN", "Infinity", "\xEF\xBB\xBF", "[\xEF\xBB\xBF 1]",
      // Nesting at and past the limit, and a syntax error before the limit is reached.
      nested_arrays(kMaxJsonDepth), nested_arrays(kMaxJsonDepth + 1), nested_objects(kMaxJsonDepth),
      nested_objects(kMaxJsonDepth + 1), nested_arrays(2000), std::string(1100, '['), "[[[1,]" + nested_arrays(200),
      // Whitespace around and inside, and a byte-order mark.
      " \t\r\n[ 1 , { \"a\" : true } ]\n", "\xEF\xBB\xBF{\"a\":false}",
      // nlohmann skips a second mark itself and ends a text at a NUL; the fast parser refuses both.
      "\xEF\xBB\xBF\xEF\xBB\xBF[1]", std::string("[1]\0x", 5), std::string("1\0", 2),
  };
  for (const std::string& text : texts) {
    const Result<Json> fast = parse_json(text);
    const Result<Json> reference = parse_json_with_nlohmann(text);
    ASSERT_EQ(fast.ok(), reference.ok()) << text;
    if (reference.ok()) {
      EXPECT_TRUE(testing::same_json(*fast, *reference)) << text << " read as " << fast->dump();
      // Our builder against nlohmann's own, which inserts member by member.
      const Json own = Json::parse(without_byte_order_mark(text), nullptr, /*allow_exceptions=*/false);
      EXPECT_TRUE(!own.is_discarded() && testing::same_json(*reference, own)) << text;
    } else {
      EXPECT_EQ(fast.error(), reference.error()) << text;
    }
  }
  // Under a lower limit too: past it the fast parser must hand the text on, not refuse it.
  for (const std::string& text : {nested_arrays(3), nested_arrays(4), std::string("[1,[2,[3,[4]]]]"), std::string("[[[[1,]")}) {
    const Result<Json> fast = parse_json(text, 3);
    const Result<Json> reference = parse_json_with_nlohmann(text, 3);
    ASSERT_EQ(fast.ok(), reference.ok()) << text;
    if (!reference.ok()) {
      EXPECT_EQ(fast.error(), reference.error()) << text;
    }
  }
}

// Members are sorted once as an object closes; inserted one by one in order, 200,000 members
// given last to first would take minutes. Both readings: the fast one, and nlohmann's for a
// text that turns out bad at its end.
TEST(ParseJsonTest, AManyMemberedObjectOutOfOrderReadsInOnePass) {
  constexpr int kMembers = 200000;
  std::string text = "{";
  for (int i = kMembers; i > 0; --i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i > 1 ? "," : "");
  const Result<Json> read = parse_json(text + "}");
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read->size(), static_cast<std::size_t>(kMembers));
  EXPECT_EQ(read->begin().key(), "k1");
  EXPECT_EQ(read->at("k77777").get<int>(), 77777);
  EXPECT_FALSE(parse_json(text + ",}").ok());
}

TEST(ParseJsonTest, KeepsTheKindsNlohmannGives) {
  const Result<Json> value = parse_json("[5,-5,1.0,9223372036854775808,18446744073709551616]");
  ASSERT_TRUE(value.ok());
  EXPECT_TRUE((*value)[0].is_number_unsigned());
  EXPECT_TRUE((*value)[1].is_number_integer() && !(*value)[1].is_number_unsigned());
  EXPECT_TRUE((*value)[2].is_number_float());
  EXPECT_TRUE((*value)[3].is_number_unsigned());
  EXPECT_TRUE((*value)[4].is_number_float());
}

TEST(DumpCompactTest, SortedKeysAndRawUtf8) {
  const Json value = Json::parse(R"({"b":1,"a":"计划","c":[true,null,1.5]})");
  EXPECT_EQ(dump_compact(value), R"({"a":"计划","b":1,"c":[true,null,1.5]})");
}

TEST(DumpCompactTest, InvalidUtf8DoesNotThrow) {
  const Json value = {{"title", std::string("ab\xFF\xED\xA0\x80z")}};
  std::string text;
  EXPECT_NO_THROW(text = dump_compact(value));
  EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos) << text;  // U+FFFD
  EXPECT_EQ(text.front(), '{');
  EXPECT_TRUE(parse_json(text).ok());
}

TEST(FindKeyTest, NeverInserts) {
  Json object = Json::parse(R"({"a":1,"t":"x","n":null})");
  const Json snapshot = object;
  EXPECT_EQ(find_key(object, "missing"), nullptr);
  EXPECT_EQ(find_key_mut(object, "missing"), nullptr);
  EXPECT_EQ(text_member(object, "missing"), std::nullopt);
  EXPECT_EQ(text_member(object, "a"), std::nullopt);
  EXPECT_EQ(text_member(object, "t"), "x");
  ASSERT_NE(find_key(object, "n"), nullptr);
  EXPECT_TRUE(find_key(object, "n")->is_null());
  EXPECT_EQ(object, snapshot);

  *find_key_mut(object, "a") = 2;
  EXPECT_EQ(object["a"], 2);

  Json array = Json::array({1});
  Json number = 3;
  EXPECT_EQ(find_key(array, "a"), nullptr);
  EXPECT_EQ(find_key_mut(number, "a"), nullptr);
  EXPECT_EQ(text_member(Json(), "a"), std::nullopt);
  EXPECT_EQ(array, Json::array({1}));
}

TEST(IntegerKindTest, TellsIntegersFromOtherNumbers) {
  const struct {
    const char* json;
    IntegerKind kind;
    std::optional<std::int64_t> value;
  } rows[] = {
      {"3", IntegerKind::kInRange, 3},
      {"-3", IntegerKind::kInRange, -3},
      {"0", IntegerKind::kInRange, 0},
      {"3.0", IntegerKind::kNotInteger, std::nullopt},
      {"2.5", IntegerKind::kNotInteger, std::nullopt},
      {"1e2", IntegerKind::kNotInteger, std::nullopt},
      {"9223372036854775807", IntegerKind::kInRange, INT64_MAX},
      {"-9223372036854775808", IntegerKind::kInRange, INT64_MIN},
      {"9223372036854775808", IntegerKind::kTooLarge, std::nullopt},
      {"18446744073709551615", IntegerKind::kTooLarge, std::nullopt},
      {"18446744073709551616", IntegerKind::kNotInteger, std::nullopt},  // beyond 64 bits it reads as a float
      {"-9223372036854775809", IntegerKind::kNotInteger, std::nullopt},
      {"\"3\"", IntegerKind::kNotInteger, std::nullopt},
      {"true", IntegerKind::kNotInteger, std::nullopt},
      {"null", IntegerKind::kNotInteger, std::nullopt},
  };
  for (const auto& row : rows) {
    const Result<Json> value = parse_json(row.json);
    ASSERT_TRUE(value.ok()) << row.json;
    EXPECT_EQ(integer_kind(*value), row.kind) << row.json;
    EXPECT_EQ(as_int64(*value), row.value) << row.json;
  }
}

}  // namespace
}  // namespace vaskel
