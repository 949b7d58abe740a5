/*
 * Turns plan records into the JSON items that the reminder bar and the alerts display, and picks
 * the plan the bar shows. The pick either walks a plan list or asks the store's reminder index for
 * a position; in both cases the result points into the caller's plans, so it is valid only while
 * those stay unchanged. Missing members get a default, so a payload has its full set of keys.
 */
#include "reminders/strip_item.h"

#include <optional>
#include <string>

#include "base/local_time.h"
#include "base/saturating_ms.h"
#include "reminders/due_rule.h"
#include "store/plan_record.h"

namespace vaskel {
namespace {

// A member's value, or `fallback` when the member is missing.
Json member_or(const Json& plan, std::string_view key, Json fallback) {
  const Json* value = find_key(plan, key);
  return value != nullptr ? *value : std::move(fallback);
}

std::string remind_time_text(const Json& plan) { return short_local_time(remind_at_ms(plan).value_or(0)); }

}  // namespace

std::string short_local_time(std::int64_t ms) {
  std::string text = format_local_time(ms, "%m-%d %H:%M");
  if (text.empty()) text = format_local_time(0, "%m-%d %H:%M");
  return text;
}

const Json* next_bar_plan(const std::vector<Json>& plans) {
  const Json* best = nullptr;
  std::optional<std::int64_t> best_time;
  for (auto it = next_pending_reminder(plans.begin(), plans.end()); it != plans.end();
       it = next_pending_reminder(it + 1, plans.end())) {
    const std::optional<std::int64_t> time = remind_at_ms(*it);
    if (best == nullptr) {
      best = &*it;
      // The first pending plan is taken even without a readable time, and the first readable time
      // then replaces it. The strict comparison keeps the earlier plan in list order when two
      // times are equal.
      best_time = time;
    } else if (time && (!best_time || *time < *best_time)) {
      best = &*it;
      best_time = time;
    }
  }
  return best;
}

const Json* next_bar_plan(Store& store) {
  const std::optional<std::size_t> position = current_reminder_index(store).next_bar_position();
  return position ? &store.plans[*position] : nullptr;
}

Json strip_item(const Json& plan, std::int64_t now_ms) {
  const std::int64_t at = remind_at_ms(plan).value_or(0);
  return Json{
      {"time", short_local_time(at)},
      {"title", member_or(plan, "title", nullptr)},
      {"overdue", at < now_ms},
      {"importance", member_or(plan, "importance", 3)},
      {"id", member_or(plan, "id", nullptr)},
      {"tags", member_or(plan, "tags", Json::array())},
  };
}

Json mini_bar_alert_payload(const Json& plan, std::int64_t now_ms) {
  return Json{
      {"time", remind_time_text(plan)},
      {"title", member_or(plan, "title", nullptr)},
      {"importance", member_or(plan, "importance", 3)},
      {"id", member_or(plan, "id", nullptr)},
      {"until", saturating_add_ms(now_ms, kAlertDurationMs)},
      {"flash", true},
      {"tags", member_or(plan, "tags", Json::array())},
  };
}

Json main_alert_payload(const Json& plan, std::int64_t now_ms) {
  return Json{
      {"title", member_or(plan, "title", nullptr)},
      {"id", member_or(plan, "id", nullptr)},
      {"until", saturating_add_ms(now_ms, kAlertDurationMs)},
  };
}

}  // namespace vaskel
