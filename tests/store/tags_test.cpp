/*
 * Checks the default tag list, the cleaning of the tags held in settings, and the adding of tag
 * names found on plans. tags_from_settings reads a store and returns clean entries;
 * add_missing_tags trims the plans' tag names, appends unknown ones with a palette colour and
 * saves settings.json. The fixture gives that second path a temporary data home and a store that
 * starts with the twelve default tags, so the first tag appended to them lands at index 12.
 */
#include "store/tags.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/settings.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

using vaskel::testing::read_file;
using vaskel::testing::TempDataHome;

// The tags value goes in unchecked, so a caller can also pass something other than an array.
Json plan_with_tags(const Json& tags) { return Json{{"id", "p"}, {"tags", tags}}; }

// Names of a tag list, in order.
std::vector<std::string> names_of(const Json& tags) {
  std::vector<std::string> names;
  for (const Json& tag : tags) names.push_back(tag.at("name").get<std::string>());
  return names;
}

TEST(DefaultTagsTest, TwelveNamedColouredTagsInOrder) {
  // These entries carry no noReport member, unlike the cleaned ones in the next test.
  EXPECT_EQ(dump_compact(default_tags()),
            R"([{"color":"#8B5CF6","name":"日常"},{"color":"#F97316","name":"项目"},)"
            R"({"color":"#06B6D4","name":"会议"},{"color":"#EC4899","name":"汇报"},)"
            R"({"color":"#14B8A6","name":"考培"},{"color":"#F59E0B","name":"出差"},)"
            R"({"color":"#EF4444","name":"检查"},{"color":"#6366F1","name":"协调"},)"
            R"({"color":"#84CC16","name":"验收"},{"color":"#A855F7","name":"活动"},)"
            R"({"color":"#10B981","name":"假日"},{"color":"#3B82F6","name":"生活"}])");
}

TEST(TagsFromSettingsTest, CleansTheStoredList) {
  struct Case {
    const char* settings;
    const char* expected;
  };
  // A missing, blank or non-text colour becomes #64748B, but a usable one keeps its surrounding
  // spaces, as " #123456 " shows, while names are trimmed. noReport is true for the boolean true
  // alone: "yes" and 1 give false.
  const Case cases[] = {
      // A trimmed name is taken once; the first entry wins, its blank colour falls back.
      {R"({"tags":[{"name":" 会议 "},{"name":"会议","color":"#000000"},{"color":"#111111"}]})",
       R"([{"color":"#64748B","name":"会议","noReport":false}])"},
      {R"({"tags":[{"name":"a","color":"   "},{"name":"b","color":" #123456 "},{"name":"c","color":7}]})",
       R"([{"color":"#64748B","name":"a","noReport":false},{"color":" #123456 ","name":"b","noReport":false},)"
       R"({"color":"#64748B","name":"c","noReport":false}])"},
      {R"({"tags":[{"name":"a","noReport":"yes"},{"name":"b","noReport":true},{"name":"c","noReport":1}]})",
       R"([{"color":"#64748B","name":"a","noReport":false},{"color":"#64748B","name":"b","noReport":true},)"
       R"({"color":"#64748B","name":"c","noReport":false}])"},
      // Entries that are not objects, have no text name or a blank one are skipped; names
      // compare exactly, so letter case makes two tags.
      {R"({"tags":["日常",3,null,{"name":5},{"name":"　"},{"name":"Ab"},{"name":"ab"},{"name":"Ab"}]})",
       R"([{"color":"#64748B","name":"Ab","noReport":false},{"color":"#64748B","name":"ab","noReport":false}])"},
      {R"({"tags":[{"name":"x","color":"#010203","extra":1}]})",
       R"([{"color":"#010203","name":"x","noReport":false}])"},
      {R"({"tags":{"name":"x"}})", "[]"},
      {R"({})", "[]"},
      {R"([{"tags":[{"name":"x"}]}])", "[]"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.settings);
    Store store;
    store.settings = *parse_json(row.settings);
    EXPECT_EQ(dump_compact(Json(tags_from_settings(store))), row.expected);
  }
}

class AddMissingTagsTest : public ::testing::Test {
 protected:
  AddMissingTagsTest() {
    store_.settings = default_settings();
    // The default settings hold no tags key, so the list is put in by hand.
    store_.settings["tags"] = default_tags();
  }
  // The "tags" of settings.json as written, or null when the file was never written.
  Json written_tags() const {
    const std::optional<std::string> bytes = read_file(home_ / "settings.json");
    if (!bytes) return nullptr;
    // Compares the whole file with memory as well, so each caller also checks that the saved and
    // the held settings agree.
    EXPECT_EQ(*bytes, dump_compact(store_.settings));
    return Json::parse(*bytes).at("tags");
  }
  void set_tags(std::size_t count) {
    Json tags = Json::array();
    for (std::size_t i = 0; i < count; ++i) tags.push_back(Json{{"name", "t" + std::to_string(i)}});
    store_.settings["tags"] = tags;
  }

  TempDataHome home_;
  Store store_;
};

TEST_F(AddMissingTagsTest, AppendsNewNamesWithPaletteColoursAndSaves) {
  store_.settings["tags"][0]["name"] = " 日常 ";  // stored untidily; written back clean
  // Two of these names are new. 会议 is known, 日常 is known once the stored name is trimmed, and the
  // blanks and the 7 do not count as names, so the list grows from 12 to 14.
  const std::vector<Json> plans = {
      plan_with_tags(Json::array({"会议", " 客户 ", "", "   "})),
      Json::array({"ignored"}),
      Json{{"tags", "伙伴"}},
      plan_with_tags(Json::array({7, "客户", "伙伴", "日常"})),
  };
  add_missing_tags(store_, plans);

  const Json tags = written_tags();
  ASSERT_EQ(tags.size(), 14u);
  // The colour follows from the tag's position in the list, here 12 and 13. Appended entries have
  // no noReport, whereas the stored ones gain it when cleaned, as tags[0] shows.
  EXPECT_EQ(dump_compact(tags[12]), R"({"color":"#EF4444","name":"客户"})");
  EXPECT_EQ(dump_compact(tags[13]), R"({"color":"#64748B","name":"伙伴"})");
  EXPECT_EQ(dump_compact(tags[0]), R"({"color":"#8B5CF6","name":"日常","noReport":false})");
  EXPECT_EQ(names_of(tags)[2], "会议");
}

TEST_F(AddMissingTagsTest, NameLimitCountsCharactersNotBytes) {
  // Eight characters is the longest name taken; one of nine is dropped, not shortened. Eight
  // Chinese characters take 24 bytes in UTF-8, so a limit on bytes would refuse them.
  add_missing_tags(store_, std::vector<Json>{plan_with_tags(
                               Json::array({"ABCDEFGHI", "ABCDEFGH", "一二三四五六七八九", "一二三四五六七八"}))});
  const Json tags = written_tags();
  ASSERT_EQ(tags.size(), 14u);
  EXPECT_EQ(names_of(tags)[12], "ABCDEFGH");
  EXPECT_EQ(names_of(tags)[13], "一二三四五六七八");
}

TEST_F(AddMissingTagsTest, StopsAtFifteenTags) {
  // One place is left under the limit of fifteen, so x is taken and y and z are dropped.
  set_tags(14);
  add_missing_tags(store_, std::vector<Json>{plan_with_tags(Json::array({"x", "y", "z"}))});
  const Json tags = written_tags();
  ASSERT_EQ(tags.size(), 15u);
  EXPECT_EQ(dump_compact(tags[14]), R"({"color":"#5B7CFA","name":"x"})");  // palette wraps at 14
}

TEST_F(AddMissingTagsTest, WritesNothingWhenNothingIsAppended) {
  struct Case {
    const char* name;
    std::size_t stored_tags;  // 0 keeps the default list
    Json plan_tags;
  };
  const Case cases[] = {
      {"full list", 15, Json::array({"new"})},
      {"all known", 0, Json::array({"会议", " 日常 ", "会议"})},
      {"only too long", 0, Json::array({"ABCDEFGHI"})},
      {"no text names", 0, Json::array({"", "  ", 3, nullptr})},
      {"no tags array", 0, Json("会议,客户")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.stored_tags > 0) set_tags(row.stored_tags);
    const Json before = store_.settings;
    add_missing_tags(store_, std::vector<Json>{plan_with_tags(row.plan_tags)});
    // Cleaning must not leak into the settings either: entries made by set_tags hold a name alone
    // and stay that way when nothing is appended.
    EXPECT_EQ(store_.settings, before);
    EXPECT_FALSE(fs::exists(home_ / "settings.json"));
    store_.settings = before;
  }
  add_missing_tags(store_, std::vector<Json>{});
  EXPECT_FALSE(fs::exists(home_ / "settings.json"));
}

TEST_F(AddMissingTagsTest, StartsAFreshListWhenSettingsHoldNone) {
  // A missing key counts as an empty list; the twelve defaults are not brought back.
  store_.settings.erase("tags");
  add_missing_tags(store_, std::vector<Json>{plan_with_tags(Json::array({"客户"}))});
  // Position 0 gives the first palette colour, the same one that position 14 wraps round to.
  EXPECT_EQ(dump_compact(written_tags()), R"([{"color":"#5B7CFA","name":"客户"}])");
}

}  // namespace
}  // namespace vaskel
