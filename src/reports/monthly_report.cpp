/*
 * Turns the plans into one month's figures in a single pass. The month becomes a half-open range
 * of instants and the tag list a colour map and a set of excluded names; each remaining plan is
 * then tested by its completion instant and, separately, by its reminder instant, so it can count
 * in both halves, one or neither. Sorting and the JSON lists come after the loop, from the
 * counters it filled. The lookup tables hold views into the tags and plans, which must stay
 * unchanged until the answer is built.
 */
#include "reports/monthly_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"
#include "reports/plan_fields.h"
#include "reports/report_dates.h"
#include "store/plan_record.h"
#include "store/tags.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

struct ImportanceStyle {
  std::string_view label;
  std::string_view color;
};

// Importance 3..5 have their own style; every other value is shown as 2.
ImportanceStyle importance_style(int importance) {
  switch (importance) {
    case 3: return {"中等", "#5B6472"};
    case 4: return {"重要", "#EA580C"};
    case 5: return {"紧急", "#DC2626"};
    default: return {"一般", "#94A3B8"};
  }
}

Json error_answer(std::string_view text) { return Json{{"ok", false}, {"error", text}}; }

// The stored value of a key, null when the key is missing.
Json stored_or_null(const Json& plan, std::string_view key) {
  const Json* value = find_key(plan, key);
  return value != nullptr ? *value : Json(nullptr);
}

// The keys both row kinds share.
Json base_row(const Json& plan, int importance, bool overdue) {
  // Tags are shown as stored, with their spaces and repeats; the counting uses report_tags
  // instead.
  Json tags = Json::array();
  for (std::string_view tag : tag_texts(plan)) tags.push_back(tag);
  // A missing id or title becomes empty text, while remindAt and summary keep whatever JSON value
  // is stored, even a time that cannot be read.
  return Json{{"id", text_field(plan, "id")},
              {"title", text_field(plan, "title")},
              {"tags", std::move(tags)},
              {"importance", importance},
              {"remindAt", stored_or_null(plan, "remindAt")},
              {"summary", stored_or_null(plan, "summary")},
              {"overdue", overdue}};
}

// A row with the instant it is ordered by.
struct Row {
  // Milliseconds: the completion instant in completed rows, the reminder in pending ones.
  std::int64_t key = 0;
  Json value;
};

// Moves the values out of the rows, so a list can be converted only once, after it is sorted.
Json rows_array(std::vector<Row>& rows) {
  Json array = Json::array();
  for (Row& row : rows) array.push_back(std::move(row.value));
  return array;
}

struct TagStat {
  std::string name;
  std::int64_t count = 0;
};

// Larger counts first; equal counts by name in byte order.
bool tag_stat_order(const TagStat& a, const TagStat& b) {
  if (a.count != b.count) return a.count > b.count;
  return a.name < b.name;
}

// The trimmed, non-empty tag texts of a plan, each once.
std::vector<std::string_view> report_tags(const Json& plan) {
  std::vector<std::string_view> tags;
  for (std::string_view raw : tag_texts(plan)) {
    const std::string_view tag = trim(raw);
    // The first occurrence wins: "a", " a " and "b" give a and b, so one plan adds at most one to
    // a tag's count.
    if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  }
  return tags;
}

std::string month_label(std::int32_t year, std::uint32_t month) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u", year, month);
  return buffer;
}

// overdueDone as a percentage of completedTotal, one decimal, halves away from zero.
double overdue_rate(std::int64_t overdue_done, std::int64_t completed_total) {
  if (completed_total == 0) return 0.0;
  // Scaling by 1000 before rounding and dividing by 10 after it leaves one decimal: 1 of 3 is
  // 333.33, rounds to 333 and gives 33.3.
  return std::round(static_cast<double>(overdue_done) * 1000.0 / static_cast<double>(completed_total)) / 10.0;
}

}  // namespace

Json build_monthly_report(const Store& store, std::int32_t year, std::uint32_t month) {
  const std::vector<Json> tags = tags_from_settings(store);
  return build_monthly_report(store.plans, tags, year, month);
}

Json build_monthly_report(std::span<const Json> plans, std::span<const Json> tags, std::int32_t year,
                          std::uint32_t month) {
  if (month < 1 || month > 12) return error_answer(kMonthInvalidError);
  // Computed in 64 bits because adding 1 to the largest 32-bit year would overflow; December of
  // that year is refused below.
  const std::int64_t next_year = month == 12 ? std::int64_t{year} + 1 : year;
  if (next_year > std::numeric_limits<int>::max()) return error_answer(kYearMonthInvalidError);
  const CivilDate first{year, static_cast<int>(month), 1};
  const CivilDate next_first{static_cast<int>(next_year), month == 12 ? 1 : static_cast<int>(month) + 1, 1};
  // A midnight that a clock change skips starts the month at the change itself.
  const std::optional<std::int64_t> start = local_day_start_ms(first);
  const std::optional<std::int64_t> end = local_day_start_ms(next_first);
  if (!start || !end) return error_answer(kYearMonthInvalidError);
  // Counted from calendar dates, not from the milliseconds between start and end, since a month
  // with a clock change is not a whole number of 24-hour days.
  const int days_in_month =
      static_cast<int>(std::max<std::int64_t>(days_from_civil(next_first) - days_from_civil(first), 1));

  // Read once, so that all pending rows are judged against the same instant.
  const std::int64_t now = now_ms();

  std::unordered_map<std::string_view, std::string_view> colors;
  std::unordered_set<std::string_view> excluded;
  for (const Json& tag : tags) {
    const std::optional<std::string_view> name = text_member(tag, "name");
    if (!name) continue;
    // emplace keeps the first entry of a repeated name, so the first colour wins.
    colors.emplace(*name, text_member(tag, "color").value_or(kDefaultTagColor));
    const Json* no_report = find_key(tag, "noReport");
    // Only a JSON true excludes a tag; a number or a text such as "true" does not.
    if (no_report != nullptr && no_report->is_boolean() && no_report->get<bool>()) excluded.insert(*name);
  }

  // One slot more than there are days, so that a day of the month is its own index; slot 0 stays
  // unused.
  std::vector<std::int64_t> day_counts(static_cast<std::size_t>(days_in_month) + 1, 0);
  // Indexed by importance directly; report_importance's clamping keeps the index inside the array.
  std::int64_t importance_counts[6] = {};
  std::unordered_map<std::string_view, std::int64_t> tag_counts;
  std::vector<Row> completed;
  std::vector<Row> pending;
  std::int64_t on_time = 0;
  std::int64_t overdue_done = 0;
  std::int64_t no_due = 0;
  std::int64_t due_total = 0;
  std::int64_t overdue_open = 0;

  // The end is excluded, so a plan at the first instant of the next month belongs to that month
  // alone.
  auto in_month = [&](std::int64_t ms) { return *start <= ms && ms < *end; };

  for (const Json& plan : plans) {
    if (!plan.is_object()) continue;
    const std::vector<std::string_view> plan_tags = report_tags(plan);
    // One excluded tag drops the plan from all the figures, whatever other tags it has.
    if (!excluded.empty() &&
        std::any_of(plan_tags.begin(), plan_tags.end(), [&](std::string_view tag) { return excluded.contains(tag); })) {
      continue;
    }
    const std::optional<std::int64_t> remind = time_field_ms(plan, "remindAt");
    const std::optional<std::int64_t> done_at = time_field_ms(plan, "completedAt");
    const int importance = report_importance(plan);

    // completedAt alone decides here; the status is not consulted.
    if (done_at && in_month(*done_at)) {
      const std::optional<CivilDate> done_day = local_date_of_ms(*done_at);
      // With a reminder on the 5th at 09:00, completion on the 5th at 23:00 is on time and on the
      // 6th at 00:10 is late. The instants themselves are compared only when a local date cannot
      // be had.
      bool late = false;
      if (remind) {
        const std::optional<CivilDate> remind_day = local_date_of_ms(*remind);
        // Completing on the reminder's day, at any hour, is on time.
        late = done_day && remind_day ? *done_day > *remind_day : *remind < *done_at;
        // Each completed plan raises exactly one of onTime, overdueDone and noDue, so the three
        // add up to completedTotal.
        ++(late ? overdue_done : on_time);
      } else {
        ++no_due;
      }
      for (std::string_view tag : plan_tags) ++tag_counts[tag];
      ++importance_counts[importance];
      // The test guards the index; a completion without a local date still counts in the totals,
      // just not by day.
      if (done_day && done_day->day >= 1 && done_day->day <= days_in_month) ++day_counts[done_day->day];
      Json row = base_row(plan, importance, late);
      row["completedAt"] = stored_or_null(plan, "completedAt");
      completed.push_back(Row{*done_at, std::move(row)});
    }

    if (remind && in_month(*remind)) {
      ++due_total;
      // dueTotal is raised before this test and so includes done plans: 10 due with 7 done gives
      // dueTotal 10 and pendingDue 3.
      if (is_done_status(plan, StatusMatch::kExact)) continue;
      // In a month already past, every open row is overdue; in the current one, only those whose
      // reminder has gone by.
      const bool overdue = *remind < now;
      if (overdue) ++overdue_open;
      pending.push_back(Row{*remind, base_row(plan, importance, overdue)});
    }
  }

  const std::int64_t completed_total = static_cast<std::int64_t>(completed.size());
  const std::int64_t pending_due = static_cast<std::int64_t>(pending.size());
  // Completed rows run from the latest to the earliest, pending rows the other way; the stable
  // sort keeps plans with equal instants in their given order.
  std::stable_sort(completed.begin(), completed.end(), [](const Row& a, const Row& b) { return a.key > b.key; });
  std::stable_sort(pending.begin(), pending.end(), [](const Row& a, const Row& b) { return a.key < b.key; });

  std::vector<TagStat> tag_stats;
  tag_stats.reserve(tag_counts.size());
  for (const auto& [name, count] : tag_counts) tag_stats.push_back(TagStat{std::string(name), count});
  // The map yields tags in no fixed order; as names are unique in it, the tie-break by name
  // settles every position.
  std::sort(tag_stats.begin(), tag_stats.end(), tag_stat_order);
  Json by_tag = Json::array();
  for (const TagStat& stat : tag_stats) {
    // A plan may carry a tag that the list does not have; it is still counted, in the default
    // colour.
    const auto color = colors.find(stat.name);
    by_tag.push_back(Json{{"name", stat.name},
                          {"color", color != colors.end() ? color->second : kDefaultTagColor},
                          {"count", stat.count}});
  }

  Json by_importance = Json::array();
  // Every level gets an entry, even with a count of zero.
  for (int importance = kMinImportance; importance <= kMaxImportance; ++importance) {
    const ImportanceStyle style = importance_style(importance);
    by_importance.push_back(Json{
        {"importance", importance}, {"label", style.label}, {"color", style.color}, {"count", importance_counts[importance]}});
  }

  Json by_day = Json::array();
  std::int64_t running = 0;
  for (int day = 1; day <= days_in_month; ++day) {
    // Counts of 2, 0 and 3 on the first three days give "cum" 2, 2 and 5.
    running += day_counts[day];
    by_day.push_back(Json{{"day", day}, {"count", day_counts[day]}, {"cum", running}});
  }

  std::vector<std::string> excluded_names(excluded.begin(), excluded.end());
  // Sorted because the set has no fixed order; flagged names are listed even when no plan carries
  // them.
  std::sort(excluded_names.begin(), excluded_names.end());

  return Json{{"ok", true},
              {"year", year},
              {"month", month},
              {"monthLabel", month_label(year, month)},
              {"daysInMonth", days_in_month},
              {"generatedAt", format_ms_iso(now_ms())},
              {"completedTotal", completed_total},
              {"onTime", on_time},
              {"overdueDone", overdue_done},
              {"noDue", no_due},
              {"dueTotal", due_total},
              {"pendingDue", pending_due},
              {"overdueOpen", overdue_open},
              {"overdueRate", overdue_rate(overdue_done, completed_total)},
              {"byTag", std::move(by_tag)},
              {"excludedTags", std::move(excluded_names)},
              {"byImportance", std::move(by_importance)},
              {"byDay", std::move(by_day)},
              {"completed", rows_array(completed)},
              {"pending", rows_array(pending)}};
}

}  // namespace vaskel
