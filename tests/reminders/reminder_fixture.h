// The reminder tests' fixture: the headless fixture with the reminder commands registered,
// the reminder window's close and destroy events routed as the program's window-event
// handler routes them, and helpers to put plans into the store and read what was sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reminders/due_reminders.h"
#include "reminders/popup_window.h"
#include "reminders/reminder_commands.h"
#include "store/plan_record.h"
#include "store/time_text.h"
#include "support/headless_fixture.h"

namespace vaskel::testing {

inline std::shared_ptr<const CommandRegistry> reminder_registry() {
  auto registry = std::make_shared<CommandRegistry>();
  const Status registered = register_reminder_commands(*registry);
  if (!registered) throw std::runtime_error(registered.error());
  return registry;
}

// The reminder commands unless the options bring a registry of their own.
inline HeadlessFixtureOptions reminder_fixture_options(HeadlessFixtureOptions options = {}) {
  if (!options.registry) options.registry = reminder_registry();
  options.on_window_event = [](Shell& shell, WindowEvent& event) {
    if (event.label != kReminderLabel) return;
    if (event.kind == WindowEvent::Kind::kCloseRequested) on_reminder_close_requested(shell, event);
    if (event.kind == WindowEvent::Kind::kDestroyed) on_reminder_window_destroyed(shell);
  };
  return options;
}

class ReminderFixture : public HeadlessFixture {
 public:
  explicit ReminderFixture(HeadlessFixtureOptions options = {})
      : HeadlessFixture(reminder_fixture_options(std::move(options))) {}

  std::int64_t now() const { return now_ms(); }

  // A pending, unacknowledged plan due `offset_ms` from now (negative: already late).
  Json plan(std::string id, std::int64_t offset_ms) const {
    return Json{{"id", id},           {"title", "计划 " + id}, {"status", "pending"},
                {"ackAt", nullptr},   {"importance", 4},       {"tags", Json::array({"工作"})},
                {"remindAt", format_ms_iso(now() + offset_ms)}};
  }

  void add_plans(std::vector<Json> plans) {
    std::lock_guard lock(store->mutex);
    for (Json& plan : plans) store->store.plans.push_back(std::move(plan));
    reindex_plans(store->store);
  }

  // Changes a stored plan in place.
  template <typename Change>
  void change_plan(std::string_view id, Change change) {
    std::lock_guard lock(store->mutex);
    for (Json& plan : store->store.plans) {
      if (plan_id_of(plan) != id) continue;
      change(plan);
      plan_changed(store->store, plan);
    }
  }

  // reschedule_reminders from the test thread, then everything it posted.
  void reschedule() {
    reschedule_reminders(*shell);
    settle();
  }

  ReminderState& reminders() { return app->reminders; }

  static std::vector<std::string> ids_of(const std::deque<PlanCopy>& queue) {
    std::vector<std::string> ids;
    for (const PlanCopy& copy : queue) ids.push_back(plan_id_of(copy));
    return ids;
  }
  std::vector<std::string> queued_ids() { return ids_of(reminders().popup_queue.get()); }
  std::vector<std::string> held_back_ids() { return ids_of(reminders().held_back.get()); }
  std::string current_id() {
    const std::optional<PlanCopy> current = reminders().current.get();
    return current ? plan_id_of(*current) : std::string("<none>");
  }

  // Events with that name, in the order sent.
  std::vector<HeadlessShell::SentEvent> sent(std::string_view name) const {
    std::vector<HeadlessShell::SentEvent> matching;
    for (HeadlessShell::SentEvent& event : shell->events()) {
      if (event.name == name) matching.push_back(std::move(event));
    }
    return matching;
  }
  // The ids of the reminders the pop-up page received, in order.
  std::vector<std::string> shown_ids() const {
    std::vector<std::string> ids;
    for (const auto& [name, payload] : shell->page_events(kReminderLabel)) {
      if (name == kShowReminderEvent) ids.push_back(plan_id_of(payload));
    }
    return ids;
  }

  // The pop-up window as a fresh start makes it: created by the first reminder, then its
  // page loads and subscribes.
  void make_popup_ready() {
    shell->finish_page_load(std::string(kReminderLabel));
    settle();
    ASSERT_TRUE(shell->invoke(std::string(kReminderLabel), "reminder_ready").ok());
    settle();
  }

  // The page of the pop-up answers: it closes itself ("win_close_self").
  void close_popup() {
    on_reminder_closed_itself(*shell);
    settle();
  }
};

}  // namespace vaskel::testing
