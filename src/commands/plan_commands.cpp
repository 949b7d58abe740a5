#include "commands/plan_commands.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/decimal.h"
#include "base/json.h"
#include "base/mutex.h"
#include "base/saturating_ms.h"
#include "base/utf8.h"
#include "commands/after_change.h"
#include "core/app_state.h"
#include "store/plan_record.h"
#include "store/repeat.h"
#include "store/saver.h"
#include "store/store.h"
#include "store/tags.h"
#include "store/time_text.h"
#include "store/tombstones.h"

namespace vaskel {

namespace {

constexpr std::int64_t kMinuteMs = 60000;

std::string now_text() { return format_ms_iso(now_ms()); }

// A JSON integer, or a text that after trimming is an optionally signed decimal integer;
// both within signed 64 bits.
std::optional<std::int64_t> read_integer(const Json& value) {
  if (value.is_number()) return as_int64(value);
  if (value.is_string()) return parse_int64_text(trim(value.get_ref<const std::string&>()));
  return std::nullopt;
}

// The settings key snoozeMinutes: 1 to 1440 minutes, anything else 30 (the settings dialog
// stores -1 for "custom").
std::int64_t reopen_delay_minutes(const Store& store) {
  const Json* stored = find_key(store.settings, "snoozeMinutes");
  const std::optional<std::int64_t> minutes = stored ? read_integer(*stored) : std::nullopt;
  if (minutes && *minutes >= 1 && *minutes <= kMaxDelayMinutes) return *minutes;
  return kDefaultReopenMinutes;
}

// The "minutes" of "snooze_plan": unreadable 10, zero or less 1, at most 1440.
std::int64_t snooze_delay_minutes(const Json& value) {
  const std::optional<std::int64_t> minutes = read_integer(value);
  if (!minutes) return kDefaultSnoozeMinutes;
  if (*minutes <= 0) return 1;
  return std::min(*minutes, kMaxDelayMinutes);
}

bool is_repeating(const Json& plan) {
  const std::optional<std::string_view> repeat = text_member(plan, "repeat");
  return repeat && *repeat != "none";
}

Json* find_plan(Store& store, const std::string& id) {
  auto found = store.id_index.find(id);
  if (found == store.id_index.end() || found->second >= store.plans.size()) return nullptr;
  Json& plan = store.plans[found->second];
  return text_member(plan, "id") == std::string_view(id) ? &plan : nullptr;
}

// The file a plan entry belongs in.
PlanFile file_of(const Json& plan) { return is_done_entry(plan) ? PlanFile::kArchive : PlanFile::kPending; }

// The dirty flags of one plan that was changed from file `before` to file `after`, then the
// save request. A flag is never left set without a request: a flag that no flush clears would
// make every "list_plans" serialise the whole list again. Deleting reindexes by itself.
void mark_changed(Store& store, PlanFile before, PlanFile after) {
  store.plans_dirty = true;
  if (before == PlanFile::kArchive || after == PlanFile::kArchive) store.archive_dirty = true;
  request_save(store);
}

// `plan` changed in place (or was appended) from file `before` to `after`.
void mark_changed(Store& store, const Json& plan, PlanFile before, PlanFile after) {
  plan_changed(store, plan);
  mark_changed(store, before, after);
}

// Gives the plan a new reminder time: remindAt, not acknowledged, not snoozed, updated now.
void reschedule(Json& plan, std::int64_t remind_at_ms, std::int64_t now) {
  plan["remindAt"] = format_ms_iso(remind_at_ms);
  plan["ackAt"] = nullptr;
  plan["snoozed"] = 0;
  plan["updatedAt"] = format_ms_iso(now);
}

// ---- The command bodies, run with the store lock held ----------------------------------

Json add_plan(Store& store, const Json& data) {
  if (!data.is_object()) {
    return Json{{"ok", false}, {"error", std::string(kPlanDataNotObjectError)}};
  }
  Json plan = normalize_plan(data);
  truncate_string_field(plan, "title", kMaxTitleChars);
  truncate_string_field(plan, "content", kMaxContentChars);
  add_missing_tags(store, std::span<const Json>(&plan, 1));
  // The normaliser keeps any non-empty id text; one that is already taken is replaced.
  std::string id = plan_id_of(plan);
  while (store.id_index.contains(id)) id = new_plan_id();
  plan["id"] = id;
  store.plans.push_back(plan);
  store.id_index[id] = store.plans.size() - 1;
  mark_changed(store, store.plans.back(), PlanFile::kPending, file_of(plan));
  return plan;
}

Json update_plan(Store& store, const std::string& id, const Json& patch) {
  if (patch.is_object()) {
    const std::optional<std::string_view> patch_id = text_member(patch, "id");
    if (patch_id && *patch_id != id) return nullptr;
  }
  Json* stored = find_plan(store, id);
  if (stored == nullptr) return nullptr;
  const PlanFile before = file_of(*stored);

  Json copy = *stored;
  const bool moves_reminder = find_key(patch, "remindAt") != nullptr;
  if (patch.is_object()) {
    for (const auto& [key, value] : patch.items()) copy[key] = value;
  }
  if (moves_reminder) remove_repeat_anchor(copy);
  Json updated = normalize_plan(copy);
  // The id stays whatever the patch held (null, a number) and also when it is the empty
  // text, which the normaliser would replace: the index, queued reminders and the pages'
  // copies keep pointing at this plan.
  updated["id"] = id;
  add_missing_tags(store, std::span<const Json>(&updated, 1));
  if (moves_reminder) {
    updated["ackAt"] = nullptr;
    updated["snoozed"] = 0;
  }
  *stored = updated;
  mark_changed(store, *stored, before, file_of(updated));
  return updated;
}

// The tombstone is written before the plan leaves the list: a deletion whose tombstone is not
// on disk could come back with the next import of an older export, so a failed write refuses
// the deletion with the save error (which the scheduler announces too) and changes nothing.
Result<Json> delete_plan(Store& store, const std::string& id) {
  auto has_id = [&id](const Json& plan) { return text_member(plan, "id") == std::string_view(id); };
  if (std::none_of(store.plans.begin(), store.plans.end(), has_id)) return Json(false);

  const std::string deleted_at = now_text();
  std::vector<Json> tombstones_before = store.tombstones;
  upsert_tombstone(store.tombstones, id, deleted_at, deleted_at);
  if (!save_tombstones(store)) {
    store.tombstones = std::move(tombstones_before);
    return make_error(store.last_save_error.value_or("tombstones.json 保存失败"));
  }

  bool removed_done = false;
  erase_plans(store, [&](const Json& plan) {
    if (!has_id(plan)) return false;
    removed_done = removed_done || is_done_entry(plan);
    return true;
  });
  mark_changed(store, removed_done ? PlanFile::kArchive : PlanFile::kPending, PlanFile::kPending);
  return Json(true);
}

// Keeps plans-archive.json in step when advance_repeat moves a done plan: marked before the
// call, so that the save request advance_repeat sends (or the fallback's) covers it.
void premark_archive(Store& store, const Json& plan) {
  if (is_done_entry(plan)) store.archive_dirty = true;
}

Json complete_plan(Store& store, const std::string& id) {
  Json* plan = find_plan(store, id);
  if (plan == nullptr) return nullptr;
  if (!is_repeating(*plan)) {
    if (is_done_entry(*plan)) return *plan;
    // mark_plan_completed marks both files and sends the save request itself.
    return mark_plan_completed(store, id, now_text()).value_or(Json(nullptr));
  }
  premark_archive(store, *plan);
  if (!advance_repeat(store, id)) {
    plan = find_plan(store, id);
    if (plan == nullptr) return nullptr;
    const PlanFile before = file_of(*plan);
    const std::int64_t now = now_ms();
    reschedule(*plan, saturating_add_ms(now, kRepeatFallbackDelayMs), now);
    mark_changed(store, *plan, before, file_of(*plan));
  }
  return mark_plan_completed(store, id, now_text()).value_or(Json(nullptr));
}

Json reopen_plan(Store& store, const std::string& id) {
  Json* plan = find_plan(store, id);
  if (plan == nullptr) return nullptr;
  const PlanFile before = file_of(*plan);
  const std::int64_t delay_ms = reopen_delay_minutes(store) * kMinuteMs;
  (*plan)["status"] = "pending";
  (*plan)["completedAt"] = nullptr;
  if (is_repeating(*plan)) (*plan)["lastDoneAt"] = nullptr;
  const std::int64_t now = now_ms();
  reschedule(*plan, saturating_add_ms(now, delay_ms), now);
  mark_changed(store, *plan, before, PlanFile::kPending);
  return *plan;
}

Json snooze_plan(Store& store, const std::string& id, const Json& minutes) {
  const std::int64_t delay_ms = snooze_delay_minutes(minutes) * kMinuteMs;
  const std::int64_t now = now_ms();
  Json* plan = find_plan(store, id);
  if (plan == nullptr) return nullptr;
  const PlanFile before = file_of(*plan);
  std::int64_t snoozed = 0;
  if (const Json* stored = find_key(*plan, "snoozed")) snoozed = as_int64(*stored).value_or(0);
  if (snoozed < std::numeric_limits<std::int64_t>::max()) ++snoozed;
  reschedule(*plan, saturating_add_ms(now, delay_ms), now);
  (*plan)["snoozed"] = snoozed;
  mark_changed(store, *plan, before, file_of(*plan));
  return *plan;
}

Json ack_plan(Store& store, const std::string& id) {
  if (Json* plan = find_plan(store, id)) premark_archive(store, *plan);
  if (std::optional<Json> advanced = advance_repeat(store, id)) return *std::move(advanced);
  Json* plan = find_plan(store, id);
  if (plan == nullptr) return nullptr;
  const PlanFile before = file_of(*plan);
  const std::int64_t now = now_ms();
  if (is_repeating(*plan)) {
    reschedule(*plan, saturating_add_ms(now, kRepeatFallbackDelayMs), now);
  } else {
    (*plan)["ackAt"] = format_ms_iso(now);
    (*plan)["updatedAt"] = format_ms_iso(now);
  }
  mark_changed(store, *plan, before, file_of(*plan));
  return *plan;
}

// ---- Registration --------------------------------------------------------------------------

struct StateArgs {
  std::shared_ptr<AppState> state;
};
struct IdArgs {
  std::shared_ptr<AppState> state;
  std::string id;
};
struct DataArgs {
  std::shared_ptr<AppState> state;
  Json data;
};
struct IdValueArgs {
  std::shared_ptr<AppState> state;
  std::string id;
  Json value;  // "patch" or "minutes"
};

Result<IdArgs> extract_id(const CommandContext& context, const CommandArguments& arguments) {
  VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
  VASKEL_ASSIGN_OR_RETURN(std::string id, arguments.text("id"));
  return IdArgs{std::move(state), std::move(id)};
}

CommandRegistry::Extract<IdValueArgs> extract_id_and(std::string key) {
  return [key = std::move(key)](const CommandContext& context,
                                const CommandArguments& arguments) -> Result<IdValueArgs> {
    VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
    VASKEL_ASSIGN_OR_RETURN(std::string id, arguments.text("id"));
    VASKEL_ASSIGN_OR_RETURN(Json value, arguments.any(key));
    return IdValueArgs{std::move(state), std::move(id), std::move(value)};
  };
}

// An id command whose body changes the store.
Status add_id_command(CommandRegistry& registry, std::string name,
                      Json (*body)(Store& store, const std::string& id)) {
  return registry.add<IdArgs>(
      std::move(name), extract_id,
      [body](const CommandContext& context, IdArgs args) -> CommandRegistry::Answer {
        return change_then_notify(context.shell(), *args.state,
                                  [&](Store& store) { return body(store, args.id); });
      });
}

}  // namespace

Status register_plan_commands(CommandRegistry& registry) {
  VASKEL_TRY(registry.add<StateArgs>(
      "list_plans",
      [](const CommandContext& context, const CommandArguments&) -> Result<StateArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        return StateArgs{std::move(state)};
      },
      [](const CommandContext&, StateArgs args) -> CommandRegistry::Answer {
        std::string text;
        {
          GuardedStore& guarded = *args.state->store;
          MutexLock lock(guarded.mutex);
          text = plans_list_text(guarded.store);
        }
        return Json(std::move(text));
      }));
  registry.answers_json_text("list_plans");

  VASKEL_TRY(registry.add<DataArgs>(
      "add_plan",
      [](const CommandContext& context, const CommandArguments& arguments) -> Result<DataArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        VASKEL_ASSIGN_OR_RETURN(Json data, arguments.any("data"));
        return DataArgs{std::move(state), std::move(data)};
      },
      [](const CommandContext& context, DataArgs args) -> CommandRegistry::Answer {
        return change_then_notify(context.shell(), *args.state,
                                  [&](Store& store) { return add_plan(store, args.data); });
      }));

  VASKEL_TRY(registry.add<IdValueArgs>(
      "update_plan", extract_id_and("patch"),
      [](const CommandContext& context, IdValueArgs args) -> CommandRegistry::Answer {
        return change_then_notify(context.shell(), *args.state, [&](Store& store) {
          return update_plan(store, args.id, args.value);
        });
      }));

  VASKEL_TRY(registry.add<IdArgs>(
      "delete_plan", extract_id,
      [](const CommandContext& context, IdArgs args) -> CommandRegistry::Answer {
        return change_then_notify(context.shell(), *args.state,
                                  [&](Store& store) { return delete_plan(store, args.id); });
      }));
  VASKEL_TRY(add_id_command(registry, "complete_plan", complete_plan));
  VASKEL_TRY(add_id_command(registry, "reopen_plan", reopen_plan));

  VASKEL_TRY(registry.add<IdValueArgs>(
      "snooze_plan", extract_id_and("minutes"),
      [](const CommandContext& context, IdValueArgs args) -> CommandRegistry::Answer {
        return change_then_notify(context.shell(), *args.state, [&](Store& store) {
          return snooze_plan(store, args.id, args.value);
        });
      }));

  VASKEL_TRY(add_id_command(registry, "ack_plan", ack_plan));
  return {};
}

}  // namespace vaskel
