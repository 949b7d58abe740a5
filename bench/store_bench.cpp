// Cost of saving the plan files: flush_store at 10,000 plans against a bare
// write+fsync+rename of the same bytes, and the cached list text at 10,000 plans.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "store/data_folder.h"
#include "store/saver.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

constexpr int kPlans = 10000;

std::vector<Json> sample_plans() {
  std::vector<Json> plans;
  plans.reserve(kPlans);
  for (int i = 0; i < kPlans; ++i) {
    plans.push_back(Json{{"id", "p-" + std::to_string(1700000000000 + i)},
                         {"title", "季度计划评审 第" + std::to_string(i) + "项"},
                         {"notes", "准备材料，邀请相关同事参加，会后整理纪要并分发。"},
                         {"status", i % 5 == 0 ? "done" : "pending"},
                         {"importance", i % 4},
                         {"remindAt", "2024-03-01T08:00:00.000Z"},
                         {"createdAt", "2024-02-20T09:30:00.000Z"},
                         {"updatedAt", "2024-02-21T10:00:00.000Z"},
                         {"repeat", "none"},
                         {"tags", {"工作", "会议"}},
                         {"earlyReminders", {15, 60}}});
  }
  return plans;
}

// The same durable replace without the store: the floor that flush_store is measured against.
void raw_replace(const std::string& target, const std::string& bytes) {
  const std::string temporary = target + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) abort();
  fsync(fd);
  close(fd);
  rename(temporary.c_str(), target.c_str());
  const int folder = open(std::filesystem::path(target).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  fsync(folder);
  close(folder);
}

void BM_FlushStore10k(benchmark::State& state) {
  testing::TempDataHome home;
  Store store;
  store.plans = sample_plans();
  for (auto _ : state) {
    store.plans_dirty = true;
    flush_store(store);
    if (store.last_save_error) state.SkipWithError(store.last_save_error->c_str());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(store.plans_text->size()));
}

void BM_RawWriteFsyncRename10k(benchmark::State& state) {
  testing::TempDataHome home;
  const std::string bytes = plans_document_json(sample_plans(), PlanFile::kPending);
  const std::string target = (home / "plans.json").string();
  for (auto _ : state) raw_replace(target, bytes);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// Both in one loop, alternating, so the ratio sees the same disk state.
void BM_FlushOverRawRatio10k(benchmark::State& state) {
  testing::TempDataHome home;
  Store store;
  store.plans = sample_plans();
  const std::string bytes = plans_document_json(store.plans, PlanFile::kPending);
  const std::string raw_target = (home / "raw.json").string();
  double flush_seconds = 0, raw_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    store.plans_dirty = true;
    flush_store(store);
    auto middle = std::chrono::steady_clock::now();
    raw_replace(raw_target, bytes);
    auto end = std::chrono::steady_clock::now();
    flush_seconds += std::chrono::duration<double>(middle - start).count();
    raw_seconds += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["flush_over_raw"] = flush_seconds / raw_seconds;
  state.counters["flush_ms"] = 1000 * flush_seconds / static_cast<double>(state.iterations());
  state.counters["raw_ms"] = 1000 * raw_seconds / static_cast<double>(state.iterations());
}

void BM_RefreshPlansCache10k(benchmark::State& state) {
  Store store;
  store.plans = sample_plans();
  for (auto _ : state) {
    store.plans_dirty = true;
    refresh_plans_cache(store);
    benchmark::DoNotOptimize(store.plans_text);
  }
}

BENCHMARK(BM_FlushStore10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RawWriteFsyncRename10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FlushOverRawRatio10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RefreshPlansCache10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace vaskel
