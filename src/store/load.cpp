#include "store/load.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "base/decimal.h"
#include "base/diagnostics.h"
#include "base/file_read.h"
#include "base/file_system.h"
#include "base/local_time.h"
#include "base/utf8.h"
#include "store/data_folder.h"
#include "store/plan_record.h"
#include "store/saver.h"
#include "store/settings.h"
#include "store/tags.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

// A data file larger than this is refused unread and set aside: a plan list a thousand times
// longer than anyone keeps, and a bound on what the start-up reads into memory.
constexpr std::uintmax_t kMaxDataFileBytes = 256u << 20;

// Renames a damaged file to its quarantine name; the name when that worked.
std::optional<fs::path> quarantine(const fs::path& path) {
  fs::path target = corrupt_file_name(path);
  // A second quarantine within the same second must not replace the first copy.
  std::error_code error;
  if (fs::symlink_status(target, error).type() != fs::file_type::not_found) return std::nullopt;
  if (file_system().rename(path.c_str(), target.c_str()) != 0) return std::nullopt;
  return target;
}

// The parsed JSON of a data file, or why it is damaged.
enum class Damage { kNone, kNotUtf8, kNotJson };
struct ParsedFile {
  Damage damage = Damage::kNone;
  Json value;
  std::string parser_error;
};

ParsedFile parse_data_file(std::string_view bytes) {
  ParsedFile parsed;
  const std::string_view text = without_byte_order_mark(bytes);
  Result<Json> json = parse_json(text);
  if (!json.ok()) {
    // The parser refuses invalid UTF-8 anywhere, so a file it reads is valid; only a refused
    // one needs the second look that tells the two damages apart.
    parsed.damage = is_valid_utf8(text) ? Damage::kNotJson : Damage::kNotUtf8;
    if (parsed.damage == Damage::kNotJson) parsed.parser_error = json.error();
    return parsed;
  }
  parsed.value = std::move(json).value();
  return parsed;
}

// The line that says where a damaged file went and what is wrong with it; `shape` names a wrong
// shape of JSON that did parse.
void report_set_aside(std::ostream& diagnostics, const std::string& name, const ParsedFile& parsed,
                      const fs::path& moved, std::string_view shape) {
  const std::string aside = "已备份为 " + moved.string();
  switch (parsed.damage) {
    case Damage::kNotUtf8:
      print_diagnostic_line(diagnostics, "[store] " + name + " 非 UTF-8 编码，" + aside + "（常见于记事本另存为 ANSI）");
      return;
    case Damage::kNotJson:
      print_diagnostic_line(diagnostics, "[store] " + name + " JSON 损坏，" + aside + "：" + parsed.parser_error);
      return;
    case Damage::kNone:
      print_diagnostic_line(diagnostics, "[store] " + name + " " + std::string(shape) + "，" + aside);
      return;
  }
}

// The paused mode: the damaged plan file stays where it is, and no plan file is written
// until the process ends.
void pause_writes(const fs::path& path, std::ostream& diagnostics) {
  set_write_paused();
  print_diagnostic_line(diagnostics, "[store] " + path.string() + " 读取失败且无法留存现场，已暂停写盘保护原文件");
}

// What reading settings.json left on disk.
enum class SettingsFile {
  kUsable,         // absent, read, or its damaged copy set aside
  kKeptInPlace,    // unreadable or damaged and could not be set aside: not to be overwritten now
};

SettingsFile read_settings(Json& settings, std::ostream& diagnostics) {
  const fs::path path = settings_path();
  const Result<std::string> file = read_regular_file(path, kMaxDataFileBytes);
  if (!file && file.error_code() == ErrorCode::kNotFound) return SettingsFile::kUsable;
  if (!file) {
    print_diagnostic_line(diagnostics, "[store] 读取 " + path.string() + " 失败: " + file.error());
    if (quarantine(path)) return SettingsFile::kUsable;
    print_diagnostic_line(diagnostics, "[store] settings 读取失败且无法留存现场，本次沿用默认设置");
    return SettingsFile::kKeptInPlace;
  }
  ParsedFile parsed = parse_data_file(*file);
  if (parsed.damage == Damage::kNone && parsed.value.is_object()) {
    // Laid over the defaults as it stands; kinds are checked only by later changes.
    for (auto& [key, value] : parsed.value.items()) settings[key] = std::move(value);
    return SettingsFile::kUsable;
  }
  const std::optional<fs::path> moved = quarantine(path);
  if (!moved) {
    // Claiming a copy that does not exist would mislead; the file stays untouched.
    print_diagnostic_line(diagnostics, "[store] settings 读取失败且无法留存现场，本次沿用默认设置");
    return SettingsFile::kKeptInPlace;
  }
  report_set_aside(diagnostics, "settings.json", parsed, *moved, "结构异常（非 JSON 对象）");
  return SettingsFile::kUsable;
}

// A damaged tombstones.json is set aside like the other files, so the first deletion does not
// overwrite the only copy of its bytes; the store then starts with no tombstones.
std::vector<Json> read_tombstones(std::ostream& diagnostics) {
  const fs::path path = tombstones_path();
  const Result<std::string> file = read_regular_file(path, kMaxDataFileBytes);
  std::vector<Json> tombstones;
  if (!file && file.error_code() == ErrorCode::kNotFound) return tombstones;
  auto set_aside = [&](const ParsedFile& parsed, std::string_view shape) {
    if (const std::optional<fs::path> moved = quarantine(path)) {
      report_set_aside(diagnostics, "tombstones.json", parsed, *moved, shape);
    } else {
      print_diagnostic_line(diagnostics, "[store] tombstones.json 损坏且无法留存现场");
    }
    return std::vector<Json>{};
  };
  if (!file) {
    print_diagnostic_line(diagnostics, "[store] 读取 " + path.string() + " 失败: " + file.error());
    return set_aside(ParsedFile{}, "无法读取");
  }
  ParsedFile parsed = parse_data_file(*file);
  if (parsed.damage != Damage::kNone) return set_aside(parsed, "");
  Json* list = &parsed.value;
  if (parsed.value.is_object()) list = find_key_mut(parsed.value, "tombstones");
  if (list == nullptr || !list->is_array()) return set_aside(parsed, "结构异常（无 tombstones 数组）");
  for (Json& entry : *list) {
    const bool usable = !text_member(entry, "id").value_or("").empty() &&
                        !text_member(entry, "updatedAt").value_or("").empty();
    if (usable) tombstones.push_back(std::move(entry));
  }
  return tombstones;
}

// Drops the older copy of every plan id that two entries share. The later updatedAt wins;
// a tie keeps the earlier entry, so plans.json beats the archive. Entries without a usable
// id are never duplicates: they get fresh ids in the repairs. True when any entry was dropped.
bool drop_duplicates(std::vector<Json>& plans) {
  std::unordered_map<std::string_view, std::size_t> kept;
  std::vector<bool> dropped(plans.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const std::optional<std::string_view> id = text_member(plans[i], "id");
    if (!id || trim(*id).empty()) continue;
    const auto [slot, inserted] = kept.try_emplace(*id, i);
    if (inserted) continue;
    any = true;
    const std::string_view mine = text_member(plans[i], "updatedAt").value_or("");
    const std::string_view theirs = text_member(plans[slot->second], "updatedAt").value_or("");
    if (compare_time_strings(mine, theirs) > 0) {
      dropped[slot->second] = true;
      slot->second = i;
    } else {
      dropped[i] = true;
    }
  }
  if (!any) return false;
  std::vector<Json> survivors;
  survivors.reserve(plans.size());
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (!dropped[i]) survivors.push_back(std::move(plans[i]));
  }
  plans = std::move(survivors);
  return true;
}

// The stored time text of a remindAt given as an epoch integer (number or integer text);
// none for every other value, which the load leaves as it is.
std::optional<std::string> epoch_remind_at(const Json& value) {
  std::optional<std::int64_t> number;
  if (value.is_number_integer()) number = as_int64(value);
  else if (value.is_string()) number = parse_int64_text(trim(value.get_ref<const std::string&>()));
  if (!number) return std::nullopt;
  const std::optional<std::int64_t> instant = epoch_rule_ms(*number);
  if (!instant) return std::nullopt;
  return format_ms_iso(*instant);
}

// The light repair of a plan read from a file; true when it wrote a key.
bool repair_plan(Json& plan) {
  bool changed = false;

  const std::optional<std::string_view> id = text_member(plan, "id");
  if (!id || trim(*id).empty()) {
    plan["id"] = new_plan_id();
    changed = true;
  }

  if (const Json* status = find_key(plan, "status")) {
    if (status->is_string()) {
      const std::string& text = status->get_ref<const std::string&>();
      const char* wanted = text.size() == 4 && ascii_lower(text) == "done" ? "done" : "pending";
      if (text != wanted) {
        plan["status"] = wanted;
        changed = true;
      }
    }
  } else {
    plan["status"] = "pending";
    changed = true;
  }

  const Json* importance = find_key(plan, "importance");
  const std::int64_t wanted_importance = normalize_importance(importance);
  if (importance == nullptr || as_int64(*importance) != wanted_importance) {
    plan["importance"] = wanted_importance;
    changed = true;
  }

  if (const Json* remind_at = find_key(plan, "remindAt")) {
    if (std::optional<std::string> text = epoch_remind_at(*remind_at)) {
      if (!remind_at->is_string() || remind_at->get_ref<const std::string&>() != *text) {
        plan["remindAt"] = std::move(*text);
        changed = true;
      }
    }
  }

  if (const Json* tags = find_key(plan, "tags"); tags != nullptr && tags->is_array()) {
    const bool holds_non_text = std::any_of(tags->begin(), tags->end(), [](const Json& tag) { return !tag.is_string(); });
    Json clean = normalize_plan_tags(tags);
    if (holds_non_text || clean.size() != tags->size()) {
      plan["tags"] = std::move(clean);
      changed = true;
    }
  }

  if (const std::optional<std::string_view> repeat = text_member(plan, "repeat")) {
    std::string wanted = normalize_repeat(find_key(plan, "repeat"));
    if (wanted != *repeat) {
      plan["repeat"] = std::move(wanted);
      changed = true;
    }
  }
  return changed;
}

}  // namespace

fs::path corrupt_file_name(const fs::path& path) {
  fs::path name = path;
  name.replace_extension(".json.corrupt-" + local_stamp(now_ms()));
  return name;
}

std::vector<Json> read_plans_file(const fs::path& path) { return read_plans_file(path, std::cerr); }

std::vector<Json> read_plans_file(const fs::path& path, std::ostream& diagnostics) {
  const Result<std::string> file = read_regular_file(path, kMaxDataFileBytes);
  if (!file && file.error_code() == ErrorCode::kNotFound) return {};
  if (!file) {
    print_diagnostic_line(diagnostics, "[store] 读取 " + path.string() + " 失败: " + file.error());
    if (!quarantine(path)) pause_writes(path, diagnostics);
    return {};
  }

  ParsedFile parsed = parse_data_file(*file);
  Json* entries = nullptr;
  if (parsed.damage == Damage::kNone) {
    if (parsed.value.is_array()) {
      entries = &parsed.value;
    } else if (Json* member = find_key_mut(parsed.value, "plans"); member != nullptr && member->is_array()) {
      entries = member;
    }
  }
  if (entries != nullptr) return std::move(entries->get_ref<Json::array_t&>());

  const std::optional<fs::path> moved = quarantine(path);
  if (!moved) {
    // Left in place, the damaged file would be overwritten by the next save.
    pause_writes(path, diagnostics);
    return {};
  }
  report_set_aside(diagnostics, path.string(), parsed, *moved, "结构异常（无 plans 数组）");
  return {};
}

Store load_store() { return load_store(std::cerr); }

Store load_store(std::ostream& diagnostics) {
  (void)prepare_data_folder();

  Json settings = default_settings();
  const SettingsFile settings_file = read_settings(settings, diagnostics);

  std::vector<Json> plans = read_plans_file(plans_path(), diagnostics);
  // Either file holding an entry that belongs in the other must be rewritten, or the stale
  // copy (a done plan in plans.json, a deleted plan in the archive) would come back.
  bool misplaced = std::any_of(plans.begin(), plans.end(), [](const Json& plan) { return is_done_entry(plan); });
  std::vector<Json> archived = read_plans_file(archive_path(), diagnostics);
  misplaced = misplaced ||
              std::any_of(archived.begin(), archived.end(), [](const Json& plan) { return !is_done_entry(plan); });
  plans.reserve(plans.size() + archived.size());
  std::move(archived.begin(), archived.end(), std::back_inserter(plans));

  const bool dropped = drop_duplicates(plans);
  bool repaired = false;
  for (Json& plan : plans) {
    if (plan.is_object() && repair_plan(plan)) repaired = true;
  }

  Store store;
  store.plans = std::move(plans);
  store.tombstones = read_tombstones(diagnostics);
  store.settings = std::move(settings);
  reindex_plans(store);

  const Json* tags = find_key(store.settings, "tags");
  if (tags == nullptr || !tags->is_array()) {
    if (settings_file == SettingsFile::kKeptInPlace) {
      // The file that could not be set aside is written only by the first real change.
      store.settings["tags"] = default_tags();
    } else {
      merge_settings(store, Json{{"tags", default_tags()}}, diagnostics);
    }
  }

  if (dropped || misplaced || repaired) {
    store.plans_dirty = true;
    store.archive_dirty = true;
    flush_store(store);
  }
  return store;
}

}  // namespace vaskel
