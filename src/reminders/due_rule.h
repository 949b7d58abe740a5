// The rules by which a plan counts as a reminder: due, pending for the reminder bar, its
// fired key and its reminder signature. Pure functions of a plan and a time; the callers
// hold the store lock or own the plans. Thread: any.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "store/plan_record.h"
#include "store/reminder_index.h"
#include "store/store.h"

namespace vaskel {

// Reminders more than this late when they fire are held back instead of popping up.
inline constexpr std::int64_t kStaleReminderMs = 7200000;
// Reminders less than this late when they fire are announced to the bar and the main page.
inline constexpr std::int64_t kAlertWindowMs = 300000;
// At most this many pop-ups are queued by one pass; the rest are held back.
inline constexpr int kMaxPopupsPerPass = 5;
// "flush_suppressed" releases at most this many held-back reminders.
inline constexpr int kMaxFlushedReminders = 5;

// parse_time_ms of the plan's remindAt when it is a text; none when the plan is no object,
// has no remindAt, or it is no text or unreadable.
std::optional<std::int64_t> remind_at_ms(const Json& plan);

// The compact JSON text of a value; empty for a missing value (nullptr) or null.
std::string json_text_or_empty(const Json* value);

// time_text_ms, is_pending_for_bar and pending_remind_at are in store/reminder_index.h.

// Pending for the bar, and remindAt readable and not after `now_ms`. The reading is returned
// so that callers need not parse it twice.
std::optional<std::int64_t> due_time(const Json& plan, std::int64_t now_ms);
// The same, with the remindAt text (a view into the plan).
struct DueReading {
  std::string_view remind_at;
  std::int64_t remind_at_ms = 0;
};
std::optional<DueReading> read_due(const Json& plan, std::int64_t now_ms);
inline bool is_due(const Json& plan, std::int64_t now_ms) { return due_time(plan, now_ms).has_value(); }

// Whether `key` is "{id}@{remindAt}", the key under which `fired` records the reminder last
// fired for a plan (id empty when it has no text id), without building it.
bool fired_key_matches(std::string_view key, std::string_view id, std::string_view remind_at);

// Plan id -> "{id}@{remindAt}" of the reminder last fired for it.
using FiredMap = std::unordered_map<std::string, std::string>;

// The positions of the plans that fire at `now_ms`, in list order: due, and not yet fired for
// their remindAt by `fired`, which records them. The plain scan looks at every plan; the
// store's form asks its reminder index and gives the same positions, given the number of
// times records were taken out of `fired` by anyone else (ReminderState::fired_generation).
std::vector<std::size_t> fire_due_positions(const std::vector<Json>& plans, std::int64_t now_ms, FiredMap& fired);
std::vector<std::size_t> fire_due_positions(Store& store, std::int64_t now_ms, FiredMap& fired,
                                            std::uint64_t fired_generation);

// "{status}|{ackAt}|{remindAt}", each the member's JSON text or empty.
std::string reminder_signature(const Json& plan);

// Plan id -> signature, for every plan with a non-empty id; a later plan with the same id wins.
std::map<std::string, std::string> reminder_signatures(const std::vector<Json>& plans);

// The ids of `earlier` whose plan now has another signature or is gone, ascending by bytes.
std::vector<std::string> changed_reminder_ids(const std::map<std::string, std::string>& earlier,
                                              const std::vector<Json>& plans);

// The filtering steps of an iteration over plans: the first position from `first` on whose
// plan is pending for the bar, or whose id is not in `ids`; `last` when there is none.
template <typename Iterator>
Iterator next_pending_reminder(Iterator first, Iterator last) {
  for (; first != last; ++first) {
    if (is_pending_for_bar(*first)) break;
  }
  return first;
}
template <typename Iterator>
Iterator next_plan_outside_ids(Iterator first, Iterator last, const std::set<std::string, std::less<>>& ids) {
  for (; first != last; ++first) {
    if (!ids.contains(plan_id_of(*first))) break;
  }
  return first;
}

}  // namespace vaskel
