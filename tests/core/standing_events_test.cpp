// A page that subscribes to one of the two events announced only on change is told the state
// as last announced, at once and alone; every other subscription is told nothing.
#include "core/standing_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;
using Received = std::vector<std::pair<std::string, Json>>;

class StandingEvents : public ::testing::Test {
 protected:
  StandingEvents() : fixture(options()) {
    EXPECT_TRUE(fixture.open_window("main").ok());
    EXPECT_TRUE(fixture.open_window("minibar").ok());
  }

  static HeadlessFixtureOptions options() {
    HeadlessFixtureOptions options;
    options.on_page_listen = send_standing_state;
    return options;
  }

  // The page of `label` subscribes to `event`, as the page runtime tells the shell.
  void listen(const std::string& label, const std::string& event) {
    ASSERT_TRUE(fixture.shell->invoke(label, "plugin:event|listen", {{"event", event}}).ok());
    fixture.settle();
  }

  Received received(const std::string& label) const { return fixture.shell->page_events(label); }

  HeadlessFixture fixture;
  ReminderState& reminders = fixture.app->reminders;
};

TEST_F(StandingEvents, TheHeldBackCountGoesToTheSubscribingWindowOnly) {
  listen("main", "reminder-suppressed");  // nothing held back was ever announced: a count of 0
  reminders.held_back_sent.set(3);
  listen("minibar", "reminder-suppressed");
  EXPECT_THAT(received("main"), ElementsAre(Received::value_type{"reminder-suppressed", Json{{"count", 0}}}));
  EXPECT_THAT(received("minibar"), ElementsAre(Received::value_type{"reminder-suppressed", Json{{"count", 3}}}));
}

// The error as last announced, not as the store holds it now: the page hears the states in
// the order they were announced.
TEST_F(StandingEvents, AnAnnouncedSaveErrorIsToldAndNoErrorIsNotTold) {
  {
    std::lock_guard lock(fixture.store->mutex);
    fixture.store->store.last_save_error = "写入临时文件失败: No space left on device";
  }
  listen("main", "save-failed");
  EXPECT_THAT(received("main"), IsEmpty());

  reminders.save_error_sent.set("写入临时文件失败: No space left on device");
  listen("main", "save-failed");
  EXPECT_THAT(received("main"), ElementsAre(Received::value_type{
                                    "save-failed", Json{{"error", "写入临时文件失败: No space left on device"}}}));
  EXPECT_THAT(received("minibar"), IsEmpty());
}

TEST_F(StandingEvents, OtherEventsAndUnknownWindowsAreToldNothing) {
  reminders.held_back_sent.set(2);
  reminders.save_error_sent.set("x");
  listen("main", "data-changed");
  listen("main", "minibar-data");
  listen("nowhere", "reminder-suppressed");
  EXPECT_THAT(received("main"), IsEmpty());
  EXPECT_THAT(fixture.shell->log_lines("emit "), IsEmpty());
}

}  // namespace
}  // namespace vaskel
