// Cost of the reports on a large store, all of which runs under the store lock on the UI
// thread: the monthly figures, the biweekly classification and the whole .docx package, at
// 10,000 plans in the Shanghai zone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reports/biweekly_docx.h"
#include "reports/biweekly_report.h"
#include "reports/monthly_report.h"
#include "store/store.h"
#include "base/clock.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

constexpr int kPlans = 10000;

Store sample_store() {
  setenv("TZ", std::filesystem::exists("/usr/share/zoneinfo/Asia/Shanghai") ? "Asia/Shanghai" : "CST-8", 1);
  Store store;
  store.settings = {{"tags", {{{"name", "会议"}}, {{"name", "项目"}}, {{"name", "休假"}, {"noReport", true}}}}};
  // Spread over two months around the report days, a day apart at most per hour.
  const std::int64_t base = *parse_stored_time_text("2025-02-15T00:00:00.000Z");
  for (int i = 0; i < kPlans; ++i) {
    const std::int64_t remind = base + static_cast<std::int64_t>(i) * 3'600'000 * 24 * 40 / kPlans;
    Json plan = {{"id", "p-" + std::to_string(i)},
                 {"title", "季度计划评审 第" + std::to_string(i) + "项"},
                 {"summary", i % 3 == 0 ? "已与相关同事确认" : ""},
                 {"content", "准备材料，邀请相关同事参加，会后整理纪要并分发。"},
                 {"importance", 2 + i % 4},
                 {"remindAt", format_ms_iso(remind)},
                 {"tags", i % 10 == 0 ? Json{"休假"} : Json{"会议", "项目"}},
                 {"status", i % 2 == 0 ? "done" : "pending"}};
    if (i % 2 == 0) plan["completedAt"] = format_ms_iso(remind + (i % 7) * 3'600'000 * 5);
    store.plans.push_back(std::move(plan));
  }
  return store;
}

void BM_MonthlyReport10k(benchmark::State& state) {
  const Store store = sample_store();
  for (auto _ : state) benchmark::DoNotOptimize(build_monthly_report(store, 2025, 3));
}
BENCHMARK(BM_MonthlyReport10k)->Unit(benchmark::kMillisecond);

void BM_BiweeklyReport10k(benchmark::State& state) {
  const Store store = sample_store();
  FakeClock wednesday(*parse_stored_time_text("2025-03-05T01:30:00.000Z"));
  ScopedClock installed(wednesday);
  for (auto _ : state) benchmark::DoNotOptimize(make_biweekly_report(store, std::nullopt));
}
BENCHMARK(BM_BiweeklyReport10k)->Unit(benchmark::kMillisecond);

void BM_BiweeklyDocx10k(benchmark::State& state) {
  const Store store = sample_store();
  const BiweeklyData data = compute_biweekly(store.plans, {}, {2025, 3, 5});
  state.counters["items"] =
      static_cast<double>(data.key_items.size() + data.previous_items.size() + data.next_items.size());
  for (auto _ : state) benchmark::DoNotOptimize(build_biweekly_docx(data, WallTime{1741138200, 0}));
}
BENCHMARK(BM_BiweeklyDocx10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vaskel
