// The scheduler's passes over 10,000 plans, as it makes them every second. In the worst case
// every plan is pending and unacknowledged with its own remindAt and two early hints, half
// already due (and fired by an earlier pass), half still ahead; a plan list where most plans
// are done is what a long-used one looks like.
//
// Instructions per plan: run BM_SchedulerPass under
//   valgrind --tool=callgrind --collect-atstart=no build/release/bench/reminders_bench \
//     --benchmark_filter='BM_SchedulerPass/10000/1/'
// Only the measured passes are collected; the total Ir divided by 600 passes and 10,000 plans
// is the figure.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VASKEL_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define VASKEL_COLLECT()
#endif

#include "base/clock.h"
#include "reminders/due_rule.h"
#include "reminders/early_hints.h"
#include "reminders/scheduler.h"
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
  // Windows "open" and their pages are ready, so the pop-up of the first pass stays shown, as
  // on a desktop where the user has not answered it yet.
  Status do_create_window(const WindowOptions&) override { return {}; }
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
  reindex_plans(store->store);
  std::shared_ptr<NullShell> shell = NullShell::make();
  shell->manage(make_app_state(store));
  app_state(*shell).reminders.page_loaded.set(true);
  app_state(*shell).reminders.page_subscribed.store(true);
  // The first pass fires the due half; the passes measured find nothing new, as nearly every
  // pass of a running program does.
  reschedule_reminders(*shell);
  for (auto _ : state) {
    reschedule_reminders(*shell);
  }
  state.SetItemsProcessed(state.iterations() * plan_count);
}

// range(0) plans, one in range(1) pending, each with early hints 10 and 60 minutes ahead.
std::shared_ptr<GuardedStore> hinted_store(int plan_count, int pending_every) {
  auto store = std::make_shared<GuardedStore>();
  for (int i = 0; i < plan_count; ++i) {
    const std::int64_t offset = (i % 2 == 0 ? -1 : 1) * static_cast<std::int64_t>(i / 2 + 1) * 60000;
    store->store.plans.push_back(Json{{"id", "plan" + std::to_string(i)},
                                      {"title", "计划"},
                                      {"status", i % pending_every == 0 ? "pending" : "done"},
                                      {"ackAt", nullptr},
                                      {"importance", 3},
                                      {"tags", Json::array({"工作"})},
                                      {"remindOffsets", Json::array({600000, 3600000})},
                                      {"remindAt", format_ms_iso(kNow + offset)}});
  }
  reindex_plans(store->store);
  return store;
}

// One whole scheduler pass (due reminders, early hints, the save-error notice, and on their
// passes the held-back release, the bar and the backup check), the clock one second on each.
void BM_SchedulerPass(benchmark::State& state) {
  const auto plan_count = static_cast<int>(state.range(0));
  FakeClock clock(kNow);
  ScopedClock scoped_clock(clock);
  std::shared_ptr<GuardedStore> store = hinted_store(plan_count, static_cast<int>(state.range(1)));
  std::shared_ptr<NullShell> shell = NullShell::make();
  shell->manage(make_app_state(store));
  app_state(*shell).reminders.page_loaded.set(true);
  app_state(*shell).reminders.page_subscribed.store(true);
  std::ostringstream diagnostics;
  std::uint64_t pass = 1;
  // The first pass fires the due half and the hints in their window.
  run_scheduler_pass(*shell, pass++, diagnostics);
  for (auto _ : state) {
    clock.advance_ms(1000);
    VASKEL_COLLECT();
    run_scheduler_pass(*shell, pass++, diagnostics);
    VASKEL_COLLECT();
  }
  state.SetItemsProcessed(state.iterations() * plan_count);
}

// What a pass cost when it scanned every plan: the due scan and the early-hint scan.
void BM_FullScanPass(benchmark::State& state) {
  const auto plan_count = static_cast<int>(state.range(0));
  std::shared_ptr<GuardedStore> store = hinted_store(plan_count, static_cast<int>(state.range(1)));
  FiredMap fired;
  EarlyHintMap raised;
  std::int64_t now = kNow;
  (void)fire_due_positions(store->store.plans, now, fired);
  for (auto _ : state) {
    now += 1000;
    VASKEL_COLLECT();
    benchmark::DoNotOptimize(fire_due_positions(store->store.plans, now, fired));
    purge_early_hints(raised, now);
    for (EarlyHint& hint : collect_early_hints(store->store.plans, now, raised)) raised[hint.key] = hint.fire_ms;
    VASKEL_COLLECT();
  }
  state.SetItemsProcessed(state.iterations() * plan_count);
}

// Ten minutes of passes: a plan falls due and two hints come into their window every minute.
BENCHMARK(BM_SchedulerPass)->Args({10000, 1})->Args({10000, 10})->Iterations(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullScanPass)->Args({10000, 1})->Args({10000, 10})->Iterations(600)->Unit(benchmark::kMicrosecond);

// All pending (the worst case), and a plan list where most plans are done, as a long-used one is.
BENCHMARK(BM_ReschedulePass)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10000, 10})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vaskel
