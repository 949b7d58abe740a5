// Cost of the plan commands at 10,000 plans, as a page sees it: "add_plan", "update_plan"
// and "list_plans" through the dispatcher on the UI thread, the after-change step included
// (reminder pass, reminder-bar data, "data-changed"), with the saver thread running as in the
// program. A minimal in-process shell stands in for the desktop: the main window and a shown
// reminder bar exist with their pages loaded, and delivery to a page costs nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/plan_commands.h"
#include "core/app_state.h"
#include "core/dispatcher.h"
#include "store/load.h"
#include "store/plan_record.h"
#include "store/saver.h"
#include "store/store.h"
#include "store/time_text.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

constexpr int kPlans = 10000;

// Runs everything on the thread that called run(); no display, no delivery.
class BenchShell final : public Shell {
 public:
  explicit BenchShell(ShellConfig config) : Shell(std::move(config)) {}
  std::string framework() const override { return "Bench 1"; }
  int run(RunEventCallback on_run_event) override {
    begin_run(std::move(on_run_event));
    return 0;
  }
  void load_page(const std::string& label) { report_page_load(label, PageLoad::kFinished); }

  Status set_launch_at_login(bool) override { return {}; }
  Result<bool> is_launch_at_login_enabled() const override { return false; }
  Result<std::optional<std::filesystem::path>> open_file_dialog(const FileDialogOptions&) override {
    return std::optional<std::filesystem::path>();
  }
  Result<std::optional<std::filesystem::path>> save_file_dialog(const FileDialogOptions&) override {
    return std::optional<std::filesystem::path>();
  }
  Status open_with_default_handler(const std::filesystem::path&) override { return {}; }
  std::optional<Monitor> primary_monitor() const override { return Monitor{{0, 0}, {1920, 1080}, 1.0}; }
  std::optional<PhysicalPoint> cursor_position() const override { return PhysicalPoint{}; }
  std::optional<bool> left_button_down() const override { return false; }

 protected:
  bool post_to_main(std::function<void()> task) override {
    task();
    return true;
  }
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
  Status do_create_tray(const TrayOptions&) override { return {}; }
  void do_set_tray_menu(const std::string&, const TrayMenu&) override {}
  void do_exit(int) override {}
};

Json sample_plan(int i, std::int64_t now) {
  const bool done = i % 5 == 0;
  return Json{{"id", "p-" + std::to_string(i)},
              {"title", "季度计划评审 第" + std::to_string(i) + "项"},
              {"content", "- [ ] 准备材料\n- [ ] 邀请相关同事参加\n会后整理纪要并分发。"},
              {"summary", ""},
              {"importance", 2 + i % 4},
              // Pending plans fall due over the next weeks, so no pass fires them.
              {"remindAt", format_ms_iso(now + 3600000 + static_cast<std::int64_t>(i) * 60000)},
              {"repeat", i % 7 == 0 ? "weekly" : "none"},
              {"repeatAnchor", format_ms_iso(now + 3600000)},
              {"repeatUntil", ""},
              {"repeatCount", 0},
              {"repeatDone", 0},
              {"status", done ? "done" : "pending"},
              {"createdAt", "2024-02-20T09:30:00.000Z"},
              {"updatedAt", "2024-02-21T10:00:00.000Z"},
              {"completedAt", done ? Json("2024-02-22T10:00:00.000Z") : Json(nullptr)},
              {"lastDoneAt", nullptr},
              {"ackAt", nullptr},
              {"snoozed", 0},
              {"tags", {"会议", "汇报"}},
              {"remindOffsets", {900000, 3600000}}};
}

// One program for all benchmarks: the saver thread and its request slot are process-wide.
struct Program {
  Program() {
    store = std::make_shared<GuardedStore>();
    store->store = load_store();
    const std::int64_t now = now_ms();
    for (int i = 0; i < kPlans; ++i) store->store.plans.push_back(sample_plan(i, now));
    reindex_plans(store->store);
    store->store.plans_dirty = store->store.archive_dirty = true;
    flush_store(store->store);
    app = make_app_state(store);

    const Status registered = register_plan_commands(*registry);
    if (!registered) std::abort();
    ShellConfig config;
    std::shared_ptr<AppState> state = app;
    config.setup = [state](Shell& s) -> Status {
      s.manage(state);
      return {};
    };
    shell = std::make_shared<BenchShell>(std::move(config));
    shell->run({});
    for (const char* label : {"main", "minibar"}) {
      WindowOptions options;
      options.label = label;
      if (!shell->create_window(options)) std::abort();
      shell->load_page(label);
    }
    start_plan_flush(store);
  }

  Json call(std::string name, Json arguments) {
    Json answer;
    CommandResponder reply([&answer](Result<Json> result) {
      if (result) answer = std::move(*result);
    });
    CommandCall call{std::move(name), std::move(arguments), std::string("main")};
    if (!registry->dispatch(*shell, call, reply)) std::abort();
    return answer;
  }

  // Makes the list `count` plans long, saved, with nothing pending.
  void use_plans(int count) {
    wait_for_saver();
    std::lock_guard lock(store->mutex);
    Store& plans = store->store;
    if (static_cast<int>(plans.plans.size()) == count) return;
    const std::int64_t now = now_ms();
    plans.plans.clear();
    for (int i = 0; i < count; ++i) plans.plans.push_back(sample_plan(i, now));
    reindex_plans(plans);
    plans.plans_dirty = plans.archive_dirty = true;
    flush_store(plans);
  }

  // Lets the saver finish the burst of the benchmark before, so the next one starts clean.
  void wait_for_saver() {
    for (;;) {
      {
        std::lock_guard lock(store->mutex);
        if (!store->store.plans_dirty && !store->store.archive_dirty) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  testing::TempDataHome home;
  StorePtr store;
  std::shared_ptr<AppState> app;
  std::shared_ptr<CommandRegistry> registry = std::make_shared<CommandRegistry>();
  std::shared_ptr<BenchShell> shell;
};

// Made by the first benchmark; main removes it (and its data folder) after the saver stopped.
std::unique_ptr<Program> the_program;
Program& program() {
  if (!the_program) the_program = std::make_unique<Program>();
  return *the_program;
}

const Json& new_plan_data() {
  static const Json data{{"title", "新建计划"}, {"content", "内容"}, {"importance", 4},
                         {"remindAt", format_ms_iso(now_ms() + 86400000)}, {"tags", {"会议"}}};
  return data;
}

// Back to the length before the last add_plan.
void drop_last_added(Program& p) {
  std::lock_guard lock(p.store->mutex);
  Store& store = p.store->store;
  const std::string added = plan_id_of(store.plans.back());
  erase_plans(store, [&](const Json& plan) { return text_member(plan, "id") == std::string_view(added); });
}

// Times add_plan on a list of state.range(0) plans, each added plan dropped untimed; spaced
// waits for the saver's write after each call.
void time_add_plan(benchmark::State& state, bool spaced) {
  Program& p = program();
  p.use_plans(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.call("add_plan", {{"data", new_plan_data()}}));
    state.PauseTiming();
    drop_last_added(p);
    if (spaced) p.wait_for_saver();
    state.ResumeTiming();
  }
}

// Spaced: each call finds the saver idle (its write of the call before is done).
void BM_AddPlan(benchmark::State& state) { time_add_plan(state, /*spaced=*/true); }
BENCHMARK(BM_AddPlan)->Arg(100)->Arg(kPlans)->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly();

// Back to back, as a page that adds many plans at once: the saver writes meanwhile.
void BM_AddPlanBackToBack(benchmark::State& state) { time_add_plan(state, /*spaced=*/false); }
BENCHMARK(BM_AddPlanBackToBack)->Arg(100)->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(5)->ReportAggregatesOnly();

void BM_UpdatePlan(benchmark::State& state) {
  Program& p = program();
  p.use_plans(static_cast<int>(state.range(0)));
  int round = 0;
  for (auto _ : state) {
    const Json patch{{"title", "改期的评审 " + std::to_string(round++ % 2)}, {"importance", 5}};
    benchmark::DoNotOptimize(p.call("update_plan", {{"id", "p-51"}, {"patch", patch}}));
    state.PauseTiming();
    p.wait_for_saver();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UpdatePlan)->Arg(100)->Arg(kPlans)->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly();

// The page's reload when the plan files are saved: the cached text.
void BM_ListPlans(benchmark::State& state) {
  Program& p = program();
  p.use_plans(kPlans);
  for (auto _ : state) benchmark::DoNotOptimize(p.call("list_plans", Json::object()));
}
BENCHMARK(BM_ListPlans)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// The page's reload while a save is still pending: one plan changed since the last list.
void BM_ListPlansWhileSavePending(benchmark::State& state) {
  Program& p = program();
  p.use_plans(kPlans);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::lock_guard lock(p.store->mutex);
      Store& store = p.store->store;
      Json& plan = store.plans[51];
      plan["title"] = "改期的评审 " + std::to_string(round++);
      plan_changed(store, plan);
      store.plans_dirty = true;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.call("list_plans", Json::object()));
  }
  std::lock_guard lock(p.store->mutex);
  request_save(p.store->store);
}
BENCHMARK(BM_ListPlansWhileSavePending)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace vaskel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  vaskel::stop_plan_flush();
  vaskel::the_program.reset();
  benchmark::Shutdown();
  return 0;
}
