// One reschedule_reminders pass over 10,000 plans, as the scheduler makes it every second.
// In the worst case every plan is pending and unacknowledged with its own remindAt, half
// already due (and fired by an earlier pass), half still ahead, so every plan is parsed and
// the due half is checked against `fired`.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/clock.h"
#include "core/app_state.h"
#include "reminders/due_reminders.h"
#include "shell/shell.h"
#include "store/plan_record.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

constexpr std::int64_t kNow = 1749988800000;  // 2025-06-15T12:00:00Z

// A shell with no desktop behind it: the passes measured send nothing and touch no window,
// they only look AppState up; whatever the first pass posts is dropped.
class NullShell final : public Shell {
 public:
  static std::shared_ptr<NullShell> make() { return std::shared_ptr<NullShell>(new NullShell()); }
  std::string framework() const override { return "null"; }
  int run(RunEventCallback) override { return 0; }
  Status set_launch_at_login(bool) override { return {}; }
  Result<bool> is_launch_at_login_enabled() const override { return false; }
  Result<std::optional<std::filesystem::path>> open_file_dialog(const FileDialogOptions&) override {
    return std::optional<std::filesystem::path>();
  }
  Result<std::optional<std::filesystem::path>> save_file_dialog(const FileDialogOptions&) override {
    return std::optional<std::filesystem::path>();
  }
  Status open_with_default_handler(const std::filesystem::path&) override { return {}; }
  std::optional<Monitor> primary_monitor() const override { return std::nullopt; }
  std::optional<PhysicalPoint> cursor_position() const override { return std::nullopt; }
  std::optional<bool> left_button_down() const override { return std::nullopt; }

 protected:
  bool post_to_main(std::function<void()>) override { return false; }
  Status do_create_window(const WindowOptions&) override { return make_error("no desktop"); }
  void do_show(const std::string&) override {}
  void do_hide(const std::string&) override {}
  void do_focus(const std::string&) override {}
  void do_minimize(const std::string&) override {}
  void do_unminimize(const std::string&) override {}
  void do_maximize(const std::string&) override {}
  void do_unmaximize(const std::string&) override {}
  void do_start_system_move(const std::string&) override {}
  void do_set_size(const std::string&, LogicalSize) override {}
  void do_set_min_size(const std::string&, std::optional<LogicalSize>) override {}
  void do_set_max_size(const std::string&, std::optional<LogicalSize>) override {}
  void do_set_position(const std::string&, PhysicalPoint) override {}
  void do_eval(const std::string&, const std::string&) override {}
  void do_close(const std::string&) override {}
  void do_deliver_event(const std::string&, const std::string&, const std::string&) override {}
  Status do_create_tray(const TrayOptions&) override { return make_error("no desktop"); }
  void do_set_tray_menu(const std::string&, const TrayMenu&) override {}
  void do_exit(int) override {}

 private:
  NullShell() : Shell(config()) {}
  static ShellConfig config() {
    ShellConfig config;
    config.timers = std::make_shared<FakeTimers>();
    return config;
  }
};

// range(0) plans, of which one in range(1) is pending; the others are done.
void BM_ReschedulePass(benchmark::State& state) {
  const auto plan_count = static_cast<int>(state.range(0));
  const auto pending_every = static_cast<int>(state.range(1));
  FakeClock clock(kNow);
  ScopedClock scoped_clock(clock);
  auto store = std::make_shared<GuardedStore>();
  for (int i = 0; i < plan_count; ++i) {
    // Due ones up to 10 days back, the others up to 10 days ahead, one minute apart.
    const std::int64_t offset = (i % 2 == 0 ? -1 : 1) * static_cast<std::int64_t>(i / 2 + 1) * 60000;
    store->store.plans.push_back(Json{{"id", "plan" + std::to_string(i)},
                                      {"title", "计划"},
                                      {"status", i % pending_every == 0 ? "pending" : "done"},
                                      {"ackAt", nullptr},
                                      {"importance", 3},
                                      {"tags", Json::array({"工作"})},
                                      {"remindAt", format_ms_iso(kNow + offset)}});
  }
  rebuild_id_index(store->store);
  std::shared_ptr<NullShell> shell = NullShell::make();
  shell->manage(make_app_state(store));
  // The first pass fires the due half; the passes measured find nothing new, as nearly every
  // pass of a running program does.
  reschedule_reminders(*shell);
  for (auto _ : state) {
    reschedule_reminders(*shell);
  }
  state.SetItemsProcessed(state.iterations() * plan_count);
}

// All pending (the worst case), and a plan list where most plans are done, as a long-used one is.
BENCHMARK(BM_ReschedulePass)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10000, 10})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vaskel
