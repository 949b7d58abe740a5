/*
 * Checks how a patch is merged into the settings of a Store, what lands in settings.json, and how
 * an integer setting is read back. The fixture holds a temporary data home, a store filled with
 * the defaults and a stream for warnings; after its merge() the tests compare the returned object,
 * the store, the warnings and the file. A refused value falls back to its default while the rest
 * of the patch is applied, and the file is rewritten even for a patch that changes nothing.
 */
#include "store/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

using vaskel::testing::read_file;
using vaskel::testing::TempDataHome;
using vaskel::testing::write_file;

class SettingsMergeTest : public ::testing::Test {
 protected:
  SettingsMergeTest() { store_.settings = default_settings(); }

  // Merges with the warnings captured; returns the merge's answer.
  Json merge(const Json& patch) {
    // Cleared first, so warnings() reports the latest merge alone even when a test merges in a
    // loop.
    warnings_.str("");
    return merge_settings(store_, patch, warnings_);
  }
  std::string warnings() const { return warnings_.str(); }
  std::optional<std::string> file() const { return read_file(home_ / "settings.json"); }

  // merge_settings is given no path, yet its file appears under this directory. Being declared
  // first, the home exists before the store and is destroyed after it.
  TempDataHome home_;
  Store store_;
  std::ostringstream warnings_;
};

struct MergeCase {
  const char* patch;
  const char* key;
  const char* stored;   // the value the key holds afterwards, as JSON text
  const char* warning;  // the whole diagnostic output
};

TEST_F(SettingsMergeTest, KeepsEachDefaultKeysKind) {
  // Accepted kinds differ by key: volume takes the integer 1 though its default is 0.7, the minute
  // and count keys refuse 45.5 and even 3.0, theme takes "dark" but not "Dark", and lastBackupAt
  // takes null or text. Kind is not range: snoozeMinutes stores -1.
  const MergeCase cases[] = {
      {R"({"volume":1})", "volume", "1", ""},
      {R"({"volume":"loud"})", "volume", "0.7", "[settings] 类型不符已回落默认：volume = \"loud\"\n"},
      // The default replaces a refused value, not what the key held before (60 here).
      {R"({"snoozeMinutes":45.5})", "snoozeMinutes", "30",
       "[settings] 类型不符已回落默认：snoozeMinutes = 45.5\n"},
      {R"({"snoozeMinutes":-1})", "snoozeMinutes", "-1", ""},
      {R"({"backupKeepCount":3.0})", "backupKeepCount", "10",
       "[settings] 类型不符已回落默认：backupKeepCount = 3.0\n"},
      {R"({"reRemindMinutes":"5"})", "reRemindMinutes", "30",
       "[settings] 类型不符已回落默认：reRemindMinutes = \"5\"\n"},
      {R"({"theme":"blue"})", "theme", R"("light")", "[settings] 类型不符已回落默认：theme = \"blue\"\n"},
      {R"({"theme":"Dark"})", "theme", R"("light")", "[settings] 类型不符已回落默认：theme = \"Dark\"\n"},
      {R"({"theme":"dark"})", "theme", R"("dark")", ""},
      {R"({"lastBackupAt":null})", "lastBackupAt", "null", ""},
      {R"({"lastBackupAt":"x"})", "lastBackupAt", R"("x")", ""},
      {R"({"lastBackupAt":5})", "lastBackupAt", "null", "[settings] 类型不符已回落默认：lastBackupAt = 5\n"},
      {R"({"autoStart":"true"})", "autoStart", "false", "[settings] 类型不符已回落默认：autoStart = \"true\"\n"},
      {R"({"autoHideTop":0})", "autoHideTop", "true", "[settings] 类型不符已回落默认：autoHideTop = 0\n"},
      {R"({"sound":["Ring02"]})", "sound", R"("Ring01")",
       "[settings] 类型不符已回落默认：sound = [\"Ring02\"]\n"},
      {R"({"closeAction":"quit"})", "closeAction", R"("quit")", ""},
      {R"({"closeAction":{"a":1}})", "closeAction", R"("tray")",
       "[settings] 类型不符已回落默认：closeAction = {\"a\":1}\n"},
      // Keys without a default are stored as given.
      {R"({"miniBarX":"left"})", "miniBarX", R"("left")", ""},
      {R"({"tags":"none"})", "tags", R"("none")", ""},
  };
  for (const MergeCase& row : cases) {
    SCOPED_TRACE(row.patch);
    // Each row starts from the defaults with three keys moved off them, so falling back to the
    // default can be told from keeping the old value: after "loud", volume must be 0.7, not 0.3.
    store_.settings = default_settings();
    store_.settings["snoozeMinutes"] = 60;
    store_.settings["theme"] = "dark";
    store_.settings["volume"] = 0.3;
    const Json answer = merge(*parse_json(row.patch));
    EXPECT_EQ(dump_compact(*find_key(store_.settings, row.key)), row.stored);
    EXPECT_EQ(warnings(), row.warning);
    EXPECT_EQ(answer, store_.settings);
    // The whole file is compared, so a row with a refused value also shows that the fallback was
    // saved.
    EXPECT_EQ(file(), dump_compact(store_.settings));
  }
}

TEST_F(SettingsMergeTest, WarnsOncePerRefusedKeyInSortedOrderAndAppliesTheRest) {
  // The patch names volume first, yet autoStart is warned about first: the order comes from the
  // key names, not from the patch text. petEnabled has no default and so draws no warning.
  merge(*parse_json(R"({"volume":true,"theme":1,"petEnabled":true,"autoStart":0,"sound":"custom"})"));
  EXPECT_EQ(warnings(),
            "[settings] 类型不符已回落默认：autoStart = 0\n"
            "[settings] 类型不符已回落默认：theme = 1\n"
            "[settings] 类型不符已回落默认：volume = true\n");
  EXPECT_EQ(store_.settings.at("sound"), "custom");
  EXPECT_EQ(store_.settings.at("petEnabled"), true);
  EXPECT_EQ(store_.settings.at("volume"), 0.7);
}

TEST_F(SettingsMergeTest, WarningGoesToStandardErrorByDefault) {
  ::testing::internal::CaptureStderr();
  merge_settings(store_, Json{{"theme", "blue"}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[settings] 类型不符已回落默认：theme = \"blue\"\n");
}

TEST_F(SettingsMergeTest, WritesTheWholeObjectCompactAndKeySorted) {
  // Keys are sorted inside nested objects too, color before name, while arrays keep their order
  // and Chinese text is written as it is, not as escapes.
  store_.settings["tags"] = Json::array({Json{{"name", "会议"}, {"color", "#06B6D4"}}});
  merge(*parse_json(R"({"zKey":[1,{"y":2,"x":"中文"}],"aKey":true,"volume":0.25})"));
  EXPECT_EQ(file(),
            R"({"aKey":true,"autoHideTop":true,"autoStart":false,"backupEnabled":true,"backupKeepCount":10,)"
            R"("closeAction":"tray","lastBackupAt":null,"miniBarVisible":false,"reRemindMinutes":30,)"
            R"("snoozeMinutes":30,"sound":"Ring01","tags":[{"color":"#06B6D4","name":"会议"}],)"
            R"("theme":"light","volume":0.25,"zKey":[1,{"x":"中文","y":2}]})");
}

TEST_F(SettingsMergeTest, PatchThatIsNotAnObjectChangesNothingButRewritesTheFile) {
  // A key without a default, so a merge that reset the settings to the defaults would be noticed.
  store_.settings["miniBarX"] = 12;
  const Json before = store_.settings;
  for (const char* patch : {"[1,2]", R"("theme")", "null", "7"}) {
    SCOPED_TRACE(patch);
    // Overwritten before each patch, so the match below must come from a new write and not from
    // the previous round.
    write_file(home_ / "settings.json", "stale");
    const Json answer = merge(*parse_json(patch));
    EXPECT_EQ(answer, before);
    EXPECT_EQ(store_.settings, before);
    EXPECT_EQ(file(), dump_compact(before));
    EXPECT_EQ(warnings(), "");
  }
}

TEST_F(SettingsMergeTest, FailedWriteKeepsTheChangeInMemoryAndRecordsTheError) {
  merge(Json{{"volume", 0.5}});
  // The file with volume 0.5, kept to show that a failed write leaves it untouched.
  const std::optional<std::string> saved = file();
  fs::create_directory(home_ / "settings.json.tmp");  // the writer cannot create its file

  const Json answer = merge(Json{{"volume", 0.2}});
  EXPECT_EQ(answer.at("volume"), 0.2);
  EXPECT_EQ(store_.settings.at("volume"), 0.2);
  ASSERT_TRUE(store_.last_save_error.has_value());
  EXPECT_TRUE(store_.last_save_error->starts_with("settings.json 保存失败: 创建临时文件失败: "))
      << *store_.last_save_error;
  EXPECT_GT(store_.last_save_error->size(), std::string("settings.json 保存失败: 创建临时文件失败: ").size());
  EXPECT_EQ(file(), saved);  // the old file stays

  // The next merge writes again; a success leaves the recorded error to the plan flush.
  fs::remove(home_ / "settings.json.tmp");
  const std::string error = *store_.last_save_error;
  // The empty patch brings no change of its own, so the 0.2 found in the file is the value the
  // failed write left in memory.
  merge(Json::object());
  EXPECT_EQ(file(), dump_compact(store_.settings));
  EXPECT_EQ(Json::parse(*file()).at("volume"), 0.2);
  EXPECT_EQ(store_.last_save_error, error);
}

TEST_F(SettingsMergeTest, SuccessfulWriteLeavesNoErrorAndNoTemporaryFile) {
  merge(Json{{"volume", 0.5}});
  EXPECT_FALSE(store_.last_save_error.has_value());
  EXPECT_FALSE(fs::exists(home_ / "settings.json.tmp"));
}

TEST(DefaultSettingsTest, HoldsTheDocumentedDefaults) {
  // Comparing the full text pins the set of keys as well as their values, so a new default has to
  // be added here too.
  EXPECT_EQ(dump_compact(default_settings()),
            R"({"autoHideTop":true,"autoStart":false,"backupEnabled":true,"backupKeepCount":10,)"
            R"("closeAction":"tray","lastBackupAt":null,"miniBarVisible":false,"reRemindMinutes":30,)"
            R"("snoozeMinutes":30,"sound":"Ring01","theme":"light","volume":0.7})");
}

TEST(GetIntSettingTest, ReadsIntegersAndIntegerTextsElseZero) {
  struct Case {
    const char* value;  // JSON text of the key's value; null pointer for an absent key
    std::int64_t expected;
  };
  // Text is trimmed and may carry a sign, but must be an integer to its end: "12 sets" and "1e3"
  // give 0. A number past the signed 64-bit range gives 0 too, not the nearest limit, and 12.0
  // does not count as an integer.
  const Case cases[] = {
      {"12", 12},
      {R"(" 12 ")", 12},
      {R"("+12")", 12},
      {"-3", -3},
      {R"("-3")", -3},
      {"0", 0},
      {R"("　12　")", 12},  // ideographic spaces are trimmed too
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"18446744073709551615", 0},
      {R"("9223372036854775808")", 0},
      {"12.5", 0},
      {"12.0", 0},
      {R"("12 sets")", 0},
      {R"("1e3")", 0},
      {R"("")", 0},
      {R"("+")", 0},
      {"true", 0},
      {"null", 0},
      {"[12]", 0},
      {nullptr, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.value == nullptr ? "absent" : row.value);
    // The unrelated key keeps the object from being empty, so the absent case must give 0 and not
    // pick up the 5.
    Json settings = Json{{"other", 5}};
    if (row.value != nullptr) settings["backupKeepCount"] = *parse_json(row.value);
    EXPECT_EQ(get_int_setting(settings, "backupKeepCount"), row.expected);
  }
  EXPECT_EQ(get_int_setting(Json::array({12}), "backupKeepCount"), 0);
}

}  // namespace
}  // namespace vaskel
