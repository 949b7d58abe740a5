/*
 * Decides from a plan and a time whether a reminder is due, and from the fired map whether it
 * still has to fire. read_due supplies the reading on which both the firing steps and due_time
 * rest. The store's form of fire_due_positions narrows the work through the reminder index and
 * falls back to all due plans where a replaced record could make the short list differ from a
 * plain scan. The signature functions serve a separate comparison of plans before and after a
 * change.
 */
#include "reminders/due_rule.h"

#include <algorithm>

#include "base/local_time.h"
#include "store/plan_record.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

// Records the plan at `position` as fired for its remindAt unless it already is, in which
// case it is skipped. Whether a record of another key was replaced goes to `replaced`.
void fire_if_new(const std::vector<Json>& plans, std::size_t position, std::int64_t now_ms, FiredMap& fired,
                 std::vector<std::size_t>& due, bool& replaced) {
  const Json& plan = plans[position];
  const std::optional<DueReading> reading = read_due(plan, now_ms);
  if (!reading) return;
  std::string id(text_member(plan, "id").value_or(std::string_view()));
  auto found = fired.find(id);
  if (found != fired.end() && fired_key_matches(found->second, id, reading->remind_at)) return;
  std::string key = id;
  key += '@';
  key += reading->remind_at;
  if (found != fired.end()) {
    // Plans sharing an id, or having no text id, share one record. If two due plans with id "a"
    // have times T1 and T2, the second turns "a@T1" into "a@T2", so the first no longer matches;
    // the flag reports that.
    found->second = std::move(key);
    replaced = true;
  } else {
    fired.emplace(std::move(id), std::move(key));
  }
  due.push_back(position);
}

// Whether firing the plan at `position` would replace another plan's record: a plan that an
// earlier call settled may then fire again, so only the whole scan gives the same answer.
bool replaces_record(const Json& plan, std::int64_t now_ms, const FiredMap& fired) {
  const std::optional<DueReading> reading = read_due(plan, now_ms);
  if (!reading) return false;
  const std::string_view id = text_member(plan, "id").value_or(std::string_view());
  const auto found = fired.find(std::string(id));
  return found != fired.end() && !fired_key_matches(found->second, id, reading->remind_at);
}

}  // namespace

// Does not ask whether the plan is pending or its time has come; read_due does both.
std::optional<std::int64_t> remind_at_ms(const Json& plan) {
  const std::optional<std::string_view> text = text_member(plan, "remindAt");
  if (!text) return std::nullopt;
  return time_text_ms(*text);
}

std::string json_text_or_empty(const Json* value) {
  // Null and missing read alike, so a member going from one to the other leaves the signature
  // unchanged. An empty text differs from both, as its JSON text is two quote marks.
  if (value == nullptr || value->is_null()) return {};
  return dump_compact(*value);
}

std::optional<DueReading> read_due(const Json& plan, std::int64_t now_ms) {
  const std::optional<std::string_view> remind_at = pending_remind_at(plan);
  if (!remind_at) return std::nullopt;
  const std::optional<std::int64_t> at = time_text_ms(*remind_at);
  // A time equal to now_ms is already due.
  if (!at || *at > now_ms) return std::nullopt;
  return DueReading{*remind_at, *at};
}

std::optional<std::int64_t> due_time(const Json& plan, std::int64_t now_ms) {
  const std::optional<DueReading> due = read_due(plan, now_ms);
  if (!due) return std::nullopt;
  return due->remind_at_ms;
}

bool fired_key_matches(std::string_view key, std::string_view id, std::string_view remind_at) {
  // The length test comes first: it keeps key[id.size()] in range and rules out extra characters
  // in the middle. For id "p1" and time "T9" the key must have 2 + 1 + 2 = 5 characters, so
  // "p1@xT9" fails although its start, '@' and end all fit.
  return key.size() == id.size() + 1 + remind_at.size() && key.starts_with(id) && key[id.size()] == '@' &&
         key.ends_with(remind_at);
}

std::vector<std::size_t> fire_due_positions(const std::vector<Json>& plans, std::int64_t now_ms, FiredMap& fired) {
  std::vector<std::size_t> due;
  // Not used further here, since this form looks at every plan on each call anyway.
  bool replaced = false;
  for (std::size_t position = 0; position < plans.size(); ++position) {
    fire_if_new(plans, position, now_ms, fired, due, replaced);
  }
  return due;
}

std::vector<std::size_t> fire_due_positions(Store& store, std::int64_t now_ms, FiredMap& fired,
                                            std::uint64_t fired_generation) {
  ReminderIndex& index = current_reminder_index(store);
  ReminderIndex::DueScan scan = index.due_candidates(now_ms, fired_generation);
  if (!scan.full) {
    for (const std::size_t position : scan.positions) {
      // True, for example, when a plan fired at T1 was moved to T2 and T2 has now come. The test
      // runs before fired is changed, so one list serves the whole pass.
      if (replaces_record(store.plans[position], now_ms, fired)) {
        scan.positions = index.all_due(now_ms);
        // The assignment replaces the vector this loop is walking, so the loop must end at once.
        break;
      }
    }
  }
  std::vector<std::size_t> due;
  bool replaced = false;
  for (const std::size_t position : scan.positions) fire_if_new(store.plans, position, now_ms, fired, due, replaced);
  // The plan whose record was overwritten may have been due for long and would not be offered as
  // newly due, so the next pass has to look at all due plans.
  if (replaced) index.force_full_scan();
  return due;
}

std::string reminder_signature(const Json& plan) {
  // The separators stay even when members are missing: a plan with none of the three gives "||",
  // and a lone remindAt of "X" gives ||"X".
  std::string signature = json_text_or_empty(find_key(plan, "status"));
  signature += '|';
  signature += json_text_or_empty(find_key(plan, "ackAt"));
  signature += '|';
  signature += json_text_or_empty(find_key(plan, "remindAt"));
  return signature;
}

std::map<std::string, std::string> reminder_signatures(const std::vector<Json>& plans) {
  std::map<std::string, std::string> signatures;
  for (const Json& plan : plans) {
    std::string id = plan_id_of(plan);
    if (id.empty()) continue;
    signatures.insert_or_assign(std::move(id), reminder_signature(plan));
  }
  return signatures;
}

std::vector<std::string> changed_reminder_ids(const std::map<std::string, std::string>& earlier,
                                              const std::vector<Json>& plans) {
  const std::map<std::string, std::string> now = reminder_signatures(plans);
  std::vector<std::string> changed;
  // Walks the earlier ids only. With a and b earlier, and now a changed b and a new c, the result
  // is a and b; c is not reported.
  for (const auto& [id, signature] : earlier) {
    const auto found = now.find(id);
    if (found == now.end() || found->second != signature) changed.push_back(id);
  }
  // std::map already iterates in byte order; the sort keeps that promise explicit.
  std::sort(changed.begin(), changed.end());
  return changed;
}

}  // namespace vaskel
