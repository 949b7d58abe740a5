// The biweekly meeting report: around the current week, the key items (importance 4) of four
// weeks, the ordinary work (importance 2 and 3) of the previous two weeks and that planned for
// this week and the next. Importance 5 never appears; plans carrying an excluded tag are left
// out. The excluded tags are the settings key biweeklyExcludedTags, or, while that key is
// absent, the tags marked noReport (the monthly report's own choice).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/json.h"
#include "base/local_time.h"
#include "store/store.h"

namespace vaskel {

inline constexpr std::string_view kLabelDone = "已完成";
inline constexpr std::string_view kLabelOpen = "未完成";
inline constexpr std::string_view kLabelNotStarted = "未开始";
inline constexpr std::string_view kLabelInProgress = "进行中";

// Whole local days, from today's date and the Monday of its week (weeks start on Monday).
struct BiweeklyPeriods {
  CivilDate today;
  CivilDate monday;
  CivilDate previous_first() const { return add_days(monday, -14); }
  CivilDate previous_last() const { return add_days(monday, -1); }
  CivilDate week_last() const { return add_days(monday, 6); }
  CivilDate next_last() const { return add_days(monday, 13); }
};
BiweeklyPeriods biweekly_periods(const CivilDate& today);

// Today's local date by vaskel::clock().
CivilDate local_today();

// What an item's date is.
enum class DateKind { kCompletion, kPlan };

struct BiweeklyItem {
  std::string title;  // trimmed, never empty
  std::string text;   // trimmed summary, else trimmed content; may be empty
  std::string date;   // "YYYY-MM-DD"
  std::string_view label;  // one of the four labels above
  DateKind kind = DateKind::kPlan;
};

struct BiweeklyData {
  BiweeklyPeriods periods;
  std::vector<BiweeklyItem> key_items;       // section 1
  std::vector<BiweeklyItem> previous_items;  // section 2
  std::vector<BiweeklyItem> next_items;      // section 3
  std::size_t previous_done = 0;             // section-2 items labelled kLabelDone
  std::size_t previous_open = 0;             // the other section-2 items
};

using TagNameSet = std::unordered_set<std::string>;

// Classifies `plans` (store order) for the report day `today`. Each list is ordered by date,
// then title, in byte order; equal pairs keep store order.
BiweeklyData compute_biweekly(std::span<const Json> plans, const TagNameSet& excluded, const CivilDate& today);

// The trimmed, non-empty names of a clean tag list (tags_from_settings).
TagNameSet tag_name_set(std::span<const Json> tags);

// The given names, trimmed, that name an existing tag.
TagNameSet existing_excluded_set(std::span<const std::string> names, std::span<const Json> tags);

// The stored exclusions: the text elements of settings' biweeklyExcludedTags (none when it is
// not an array), or while the key is absent the tags marked noReport in list order; each
// trimmed, kept once, and only when it names an existing tag.
std::vector<std::string> biweekly_excluded_tags(const Json& settings, std::span<const Json> tags);

// The names "set_biweekly_excluded_tags" stores: trimmed, non-empty, an existing tag's name,
// each once, in the given order.
std::vector<std::string> biweekly_exclusions_to_store(std::span<const std::string> names, std::span<const Json> tags);

// "双周例会汇报材料_YYYYMMDD-YYYYMMDD.docx" for the first and last day of the previous two weeks.
std::string biweekly_file_name(const CivilDate& first, const CivilDate& last);

// One request's report: the classified data, the excluded names it answers (the request's
// own list unchanged, or the stored exclusions when it gave none) and the proposed file name.
struct BiweeklyReport {
  BiweeklyData data;
  std::vector<std::string> excluded_tags;
  std::string file_name;
};

// `excluded` is the request's array of tag names, or none (null) for the stored choice.
// Today comes from vaskel::clock(). Called with GuardedStore::mutex held.
BiweeklyReport make_biweekly_report(const Store& store, const std::optional<std::vector<std::string>>& excluded);
// The same over copies of the plans, the settings object and its clean tag list.
BiweeklyReport make_biweekly_report(std::span<const Json> plans, const Json& settings, std::span<const Json> tags,
                                    const std::optional<std::vector<std::string>>& excluded, const CivilDate& today);

// The answer of "get_biweekly_report": {"ok": true, "file_name", "period": {"prev", "week",
// "next", "sec1"} (each [first, last] as "YYYY-MM-DD"), "counts": {"sec1", "sec2", "sec3",
// "sec2_done", "sec2_open"}, "excluded_tags"}.
Json biweekly_report_json(const BiweeklyReport& report);

// The body of "set_biweekly_excluded_tags": stores biweekly_exclusions_to_store(names)
// through merge_settings (settings.json is written at once) and answers {"ok": true,
// "excluded": that list}. Called with GuardedStore::mutex held.
Json store_biweekly_excluded_tags(Store& store, std::span<const std::string> names);

}  // namespace vaskel
