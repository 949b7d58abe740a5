/*
 * Keeps the settings object well-formed and on disk. A patch is first filtered key by key against
 * a fresh set of defaults into a separate object, which is then laid over the store's settings.
 * The whole object is written under the caller's lock, and the outcome is left in the store's
 * dirty flag and error text. Integer reads go through a tolerant lookup that changes nothing.
 */
#include "store/settings.h"

#include <iostream>
#include <optional>
#include <string>

#include "base/atomic_writer.h"
#include "base/diagnostics.h"
#include "store/data_folder.h"
#include "store/plan_record.h"

namespace vaskel {
namespace {

// Whether `value` may replace the default key `key`, whose default is `default_value`.
bool has_required_kind(std::string_view key, const Json& default_value, const Json& value) {
  // Tested before the general kinds because the default is a text: the string rule below would let
  // "blue" through.
  if (key == "theme") {
    return value.is_string() && (value.get_ref<const std::string&>() == "light" ||
                                 value.get_ref<const std::string&>() == "dark");
  }
  // The default is null, which none of the kind tests below matches, so without this line a value
  // of any kind would be accepted.
  if (key == "lastBackupAt") return value.is_null() || value.is_string();
  if (default_value.is_boolean()) return value.is_boolean();
  // Oversized integers count as integers here; readers such as get_int_setting refuse them.
  if (default_value.is_number_integer()) return value.is_number_integer();
  // Comes after the integer test, so only fractional defaults reach it: volume (0.7) accepts a
  // whole 1, while snoozeMinutes (30) has already refused 30.5.
  if (default_value.is_number()) return value.is_number();
  if (default_value.is_string()) return value.is_string();
  return true;
}

}  // namespace

Json default_settings() {
  return Json{
      {"autoStart", false},
      {"autoHideTop", true},
      {"miniBarVisible", false},
      {"sound", "Ring01"},
      {"volume", 0.7},
      {"snoozeMinutes", 30},
      {"reRemindMinutes", 30},
      {"backupEnabled", true},
      {"backupKeepCount", 10},
      {"lastBackupAt", nullptr},
      {"closeAction", "tray"},
      {"theme", "light"},
  };
}

Json merge_settings(Store& store, const Json& patch) { return merge_settings(store, patch, std::cerr); }

Json merge_settings(Store& store, const Json& patch, std::ostream& diagnostics) {
  const Json defaults = default_settings();
  Json accepted = Json::object();
  if (patch.is_object()) {
    // Json objects iterate in sorted key order, so the warnings come out in that order too.
    for (const auto& [key, value] : patch.items()) {
      const Json* default_value = find_key(defaults, key);
      // Keys without a default are accepted unchecked, whatever their kind.
      if (default_value == nullptr || has_required_kind(key, *default_value, value)) {
        accepted[key] = value;
        continue;
      }
      print_diagnostic_line(diagnostics, "[settings] 类型不符已回落默认：" + key + " = " + dump_compact(value));
      // The fallback is the default, not the value in force: with volume at 0.3, a patch of "loud"
      // sets 0.7.
      accepted[key] = *default_value;
    }
  }
  if (store.settings.is_object()) {
    for (auto& [key, value] : accepted.items()) store.settings[key] = std::move(value);
  }
  (void)write_settings_file(store);
  return store.settings;
}

Status write_settings_file(Store& store) {
  Status written = write_file_atomic(settings_path(), dump_compact(store.settings));
  // Set on both outcomes, so a success also clears the flag left by an earlier failure. The error
  // text is only ever written here; a success leaves it standing.
  store.settings_dirty = !written.ok();
  if (!written.ok()) store.last_save_error = settings_save_error(written.error());
  return written;
}

std::string settings_save_error(std::string_view writer_error) {
  return "settings.json 保存失败: " + std::string(writer_error);
}

std::int64_t get_int_setting(const Json& settings, std::string_view key) {
  return integer_reading(find_key(settings, key));
}

}  // namespace vaskel
