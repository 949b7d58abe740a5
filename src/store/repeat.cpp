/*
 * Records completions and moves repeating plans to their next local-time occurrence. To advance,
 * the code estimates how many periods have passed since the anchor, tries the occurrences around
 * that number, and takes the first one after now. It then either ends the series or writes the new
 * reminder time. Both functions that change the store follow one order: edit the plan, set the
 * dirty flags, call plan_changed, then request the save.
 */
#include "store/repeat.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "base/local_time.h"
#include "base/utf8.h"
#include "store/plan_record.h"
#include "store/saver.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

constexpr std::int64_t kDayMs = 86400000;

enum class Rule { kDaily, kWeekly, kMonthly };

std::optional<Rule> rule_of(const Json& plan) {
  const std::optional<std::string_view> repeat = text_member(plan, "repeat");
  if (!repeat) return std::nullopt;
  if (*repeat == "daily") return Rule::kDaily;
  if (*repeat == "weekly") return Rule::kWeekly;
  if (*repeat == "monthly") return Rule::kMonthly;
  return std::nullopt;
}

Json* find_plan(Store& store, std::string_view id) {
  const auto found = store.id_index.find(std::string(id));
  // The bounds check covers an index entry that points past the list. The returned pointer goes
  // into the plans vector and is valid only until that vector moves or loses elements.
  if (found == store.id_index.end() || found->second >= store.plans.size()) return nullptr;
  return &store.plans[found->second];
}

// An integer member as the end test reads it: fractional, oversized and other values are 0.
std::int64_t integer_or_zero(const Json& plan, std::string_view key) {
  const Json* value = find_key(plan, key);
  return value != nullptr ? as_int64(*value).value_or(0) : 0;
}

// Numbers months consecutively, so that differences and steps cross year ends: March 2024 is 12 *
// 2024 + 2 = 24290.
std::int64_t month_index(const CivilDate& date) { return 12 * static_cast<std::int64_t>(date.year) + date.month - 1; }

// The wall-clock reading of occurrence k of a series whose anchor reads `anchor`.
std::optional<LocalDateTime> occurrence(Rule rule, const LocalDateTime& anchor, std::int64_t k) {
  LocalDateTime candidate = anchor;
  switch (rule) {
    case Rule::kDaily:
      candidate.date = add_days(anchor.date, k);
      break;
    case Rule::kWeekly:
      candidate.date = add_days(anchor.date, 7 * k);
      break;
    case Rule::kMonthly: {
      const std::int64_t index = month_index(anchor.date) + k;
      // Rounds down for negative numbers too, where plain division would round towards zero. Index
      // -1 gives year -1, and the month below becomes -1 + 12 + 1 = 12.
      const std::int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
      if (year < std::numeric_limits<int>::min() || year > std::numeric_limits<int>::max()) return std::nullopt;
      candidate.date.year = static_cast<int>(year);
      candidate.date.month = static_cast<int>(index - 12 * year) + 1;
      // Clamps the anchor's own day each time, so a short month does not shift later ones: an
      // anchor on 31 January gives 29 February in 2024, then 31 March.
      candidate.date.day = std::min(anchor.date.day, days_in_month(candidate.date.year, candidate.date.month));
      break;
    }
  }
  return candidate;
}

}  // namespace

std::optional<Json> mark_plan_completed(Store& store, std::string_view id, std::string_view at) {
  Json* plan = find_plan(store, id);
  if (plan == nullptr || !plan->is_object()) return std::nullopt;
  const std::optional<std::string_view> repeat = text_member(*plan, "repeat");
  const bool repeating = repeat && *repeat != "none";
  // Read before the status is overwritten: a plan that was already done sits in the archive file,
  // which must then be rewritten.
  const bool was_done = is_done_entry(*plan);

  if (!repeating) (*plan)["status"] = "done";
  (*plan)["completedAt"] = std::string(at);
  if (repeating) (*plan)["lastDoneAt"] = std::string(at);
  (*plan)["updatedAt"] = format_ms_iso(now_ms());

  store.plans_dirty = true;
  // Marked before the request: a save that runs at once (no saver thread) must already see
  // that the plan moves into (or changes inside) plans-archive.json.
  if (was_done || is_done_entry(*plan)) store.archive_dirty = true;
  // Must come before the save request, which may write on this very thread and would otherwise use
  // the cached text from before the edit.
  plan_changed(store, *plan);
  request_save(store);
  return *plan;
}

std::optional<Json> advance_repeat(Store& store, std::string_view id) {
  Json* plan = find_plan(store, id);
  if (plan == nullptr || !plan->is_object()) return std::nullopt;
  const std::optional<Rule> rule = rule_of(*plan);
  if (!rule) return std::nullopt;
  const std::optional<std::string_view> anchor_text = text_member(*plan, "repeatAnchor");
  if (!anchor_text) return std::nullopt;
  const std::optional<std::int64_t> anchor_ms = parse_time_ms(*anchor_text);
  if (!anchor_ms) return std::nullopt;
  const std::int64_t now = now_ms();

  // The anchor is split into local fields so that each occurrence keeps its wall-clock time, even
  // when the days between are not all 24 hours long.
  const std::optional<LocalFields> anchor = local_fields_at(*anchor_ms);
  if (!anchor) return std::nullopt;

  // Only an estimate of the occurrence number; it is zero or negative while the anchor lies ahead.
  std::int64_t elapsed = 0;
  switch (*rule) {
    case Rule::kDaily:
      elapsed = (now - *anchor_ms) / kDayMs;
      break;
    case Rule::kWeekly:
      elapsed = (now - *anchor_ms) / (7 * kDayMs);
      break;
    case Rule::kMonthly: {
      const std::optional<LocalFields> today = local_fields_at(now);
      if (!today) return std::nullopt;
      // Counts calendar months and ignores the day. From 31 January to 10 March it gives 2, and
      // occurrence 2, on 31 March, is indeed the next.
      elapsed = month_index(today->time.date) - month_index(anchor->time.date);
      break;
    }
  }

  // A few candidates either side of the estimate absorb the hours a daylight-saving change
  // adds or removes and the short months.
  std::optional<std::int64_t> next;
  // Never goes below 0, so a future anchor is itself the first occurrence. For a daily anchor on 1
  // March 09:00 and now 10 March 12:00, elapsed is 9 and k runs from 7 to 11; k = 9 is already
  // past, so k = 10 gives 11 March 09:00.
  for (std::int64_t k = std::max<std::int64_t>(elapsed - 2, 0); k <= std::max<std::int64_t>(elapsed, 0) + 2; ++k) {
    const std::optional<LocalDateTime> reading = occurrence(*rule, anchor->time, k);
    if (!reading) continue;
    const std::optional<std::int64_t> instant = local_time_to_ms(*reading);
    if (!instant) continue;
    // The local date and time are converted without milliseconds, so the anchor's own are added
    // back.
    const std::int64_t candidate = *instant + anchor->millisecond;
    if (candidate > now) {
      next = candidate;
      break;
    }
  }
  if (!next) return std::nullopt;

  bool ended = false;
  // An end date that cannot be parsed sets no limit. The comparison uses the local date of the
  // next occurrence, not its UTC date.
  if (const std::optional<std::string_view> until_text = text_member(*plan, "repeatUntil")) {
    const std::optional<CivilDate> until = parse_ymd_date(trim(*until_text));
    const std::optional<LocalFields> next_fields = local_fields_at(*next);
    // The end date itself still has its occurrence.
    if (until && next_fields && *until < next_fields->time.date) ended = true;
  }
  const std::int64_t count = integer_or_zero(*plan, "repeatCount");
  const std::int64_t done = integer_or_zero(*plan, "repeatDone");
  // A count of 0, or one that is missing or unreadable, means no limit. With repeatCount 3 and
  // repeatDone starting at 0, three calls advance the plan and the fourth ends the series.
  if (count > 0 && done >= count) ended = true;

  const std::string now_text = format_ms_iso(now);
  const bool was_done = is_done_entry(*plan);
  if (ended) {
    (*plan)["status"] = "done";
    (*plan)["completedAt"] = now_text;
    (*plan)["lastDoneAt"] = now_text;
    (*plan)["ackAt"] = nullptr;
    (*plan)["snoozed"] = 0;
    (*plan)["updatedAt"] = now_text;
    store.plans_dirty = true;
    // The plan leaves one file for the other, so both have to be written.
    store.archive_dirty = true;
  } else {
    const Json* stored_done = find_key(*plan, "repeatDone");
    const std::optional<std::int64_t> repeats = stored_done != nullptr ? as_int64(*stored_done) : std::nullopt;
    std::int64_t advanced = 1;
    // A missing or non-integer counter restarts at 1, and the largest value stays put instead of
    // overflowing.
    if (repeats) advanced = *repeats == std::numeric_limits<std::int64_t>::max() ? *repeats : *repeats + 1;
    (*plan)["remindAt"] = format_ms_iso(*next);
    (*plan)["ackAt"] = nullptr;
    (*plan)["snoozed"] = 0;
    (*plan)["updatedAt"] = now_text;
    (*plan)["status"] = "pending";
    (*plan)["repeatDone"] = advanced;
    store.plans_dirty = true;
    // A series reopened from the archive must leave plans-archive.json.
    if (was_done) store.archive_dirty = true;
  }
  plan_changed(store, *plan);
  request_save(store);
  return *plan;
}

std::optional<Json> remove_repeat_anchor(Json& plan) {
  Json* anchor = find_key_mut(plan, "repeatAnchor");
  if (anchor == nullptr) return std::nullopt;
  // Moved out before the erase, which destroys the member that anchor points to. Only the plan is
  // touched here: dirty flags and plan_changed are left to the caller.
  Json removed = std::move(*anchor);
  plan.erase("repeatAnchor");
  return removed;
}

}  // namespace vaskel
