/*
 * Reads the tag list out of the settings in a cleaned form and adds names that plans carry.
 * tags_from_settings filters the stored array entry by entry; add_missing_tags first gathers
 * candidate names from the plans, then joins them to that cleaned list and hands the result to
 * merge_settings. The length of the cleaned list drives both the limit and the colour of the next
 * tag.
 */
#include "store/tags.h"

#include <string>
#include <unordered_set>

#include "base/utf8.h"
#include "store/settings.h"

namespace vaskel {

std::string_view palette_color(std::size_t tag_count) { return kTagPalette[tag_count % kTagPalette.size()]; }

Json default_tags() {
  static constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
      {"日常", "#8B5CF6"}, {"项目", "#F97316"}, {"会议", "#06B6D4"}, {"汇报", "#EC4899"},
      {"考培", "#14B8A6"}, {"出差", "#F59E0B"}, {"检查", "#EF4444"}, {"协调", "#6366F1"},
      {"验收", "#84CC16"}, {"活动", "#A855F7"}, {"假日", "#10B981"}, {"生活", "#3B82F6"},
  };
  Json tags = Json::array();
  for (const auto& [name, color] : kDefaults) tags.push_back(Json{{"name", name}, {"color", color}});
  return tags;
}

std::vector<Json> tags_from_settings(const Store& store) {
  std::vector<Json> tags;
  const Json* stored = find_key(store.settings, "tags");
  if (stored == nullptr || !stored->is_array()) return tags;
  std::unordered_set<std::string> taken;
  for (const Json& entry : *stored) {
    const std::optional<std::string_view> raw_name = text_member(entry, "name");
    if (!raw_name) continue;
    std::string name = trim_copy(*raw_name);
    // The first entry with a name wins and a later duplicate is dropped. The set gets a copy here
    // because name is moved into the result below.
    if (name.empty() || !taken.insert(name).second) continue;
    const std::optional<std::string_view> raw_color = text_member(entry, "color");
    // A colour is kept as stored, blanks included; only a blank one falls back.
    const std::string_view color = raw_color && !trim(*raw_color).empty() ? *raw_color : kDefaultTagColor;
    const Json* no_report = find_key(entry, "noReport");
    const bool excluded = no_report != nullptr && no_report->is_boolean() && no_report->get<bool>();
    tags.push_back(Json{{"name", std::move(name)}, {"color", color}, {"noReport", excluded}});
  }
  return tags;
}

void add_missing_tags(Store& store, std::span<const Json> plans) {
  std::vector<std::string> candidates;
  std::unordered_set<std::string> collected;
  for (const Json& plan : plans) {
    const Json* plan_tags = find_key(plan, "tags");
    if (plan_tags == nullptr || !plan_tags->is_array()) continue;
    for (const Json& element : *plan_tags) {
      if (!element.is_string()) continue;
      std::string name = trim_copy(element.get_ref<const std::string&>());
      if (name.empty() || !collected.insert(name).second) continue;
      candidates.push_back(std::move(name));
    }
  }
  if (candidates.empty()) return;

  std::vector<Json> tags = tags_from_settings(store);
  std::unordered_set<std::string> names;
  for (const Json& tag : tags) names.insert(tag.at("name").get<std::string>());
  bool appended = false;
  for (std::string& candidate : candidates) {
    // The limit ends the loop, while a known or overlong name is only passed over, so a later
    // short one can still join.
    if (tags.size() >= kMaxTags) break;
    if (names.contains(candidate) || count_code_points(candidate) > kMaxPlanTagNameLength) continue;
    // The size before the append picks the colour: with 14 tags present, 14 % 14 = 0 gives the
    // first palette entry.
    const std::string_view color = palette_color(tags.size());
    names.insert(candidate);
    tags.push_back(Json{{"name", std::move(candidate)}, {"color", color}});
    appended = true;
  }
  // The list passed on is the cleaned one, without the entries that the reading dropped.
  if (appended) merge_settings(store, Json{{"tags", tags}});
}

}  // namespace vaskel
