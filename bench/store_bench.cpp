// Cost of saving the plan files: flush_store at 10,000 plans after one edit against a bare
// write+fsync+rename+folder fsync of the same bytes, and the list text with an edit pending
// against the cached one.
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

// One pending plan edited as a command does: only its text is made again.
void edit_one(Store& store, int round) {
  Json& plan = store.plans[1 + (round % 4)];
  plan["title"] = "改过的计划 " + std::to_string(round);
  plan_changed(store, plan);
  store.plans_dirty = true;
}

// A save after one edit and the bare replace of the same bytes, alternating in one loop so the
// ratio sees the same disk state. `whole`: every text made again, as before the texts were kept.
void save_over_raw(benchmark::State& state, bool whole) {
  testing::TempDataHome home;
  Store store;
  store.plans = sample_plans();
  reindex_plans(store);
  const std::string raw_target = (home / "raw.json").string();
  double save_seconds = 0, raw_seconds = 0;
  int round = 0;
  for (auto _ : state) {
    edit_one(store, round++);
    if (whole) reindex_plans(store);
    auto start = std::chrono::steady_clock::now();
    flush_store(store);
    auto middle = std::chrono::steady_clock::now();
    state.PauseTiming();
    if (store.last_save_error) state.SkipWithError(store.last_save_error->c_str());
    const std::string bytes = store.plan_texts.document(PlanFile::kPending);
    state.ResumeTiming();
    auto raw_start = std::chrono::steady_clock::now();
    raw_replace(raw_target, bytes);
    auto end = std::chrono::steady_clock::now();
    save_seconds += std::chrono::duration<double>(middle - start).count();
    raw_seconds += std::chrono::duration<double>(end - raw_start).count();
  }
  state.counters["save_over_raw"] = save_seconds / raw_seconds;
  state.counters["save_ms"] = 1000 * save_seconds / static_cast<double>(state.iterations());
  state.counters["raw_ms"] = 1000 * raw_seconds / static_cast<double>(state.iterations());
}

void BM_SaveAfterOneEditOverRaw10k(benchmark::State& state) { save_over_raw(state, false); }
void BM_SaveEveryTextOverRaw10k(benchmark::State& state) { save_over_raw(state, true); }

// What "list_plans" does under the lock and after it: the cached list, and the list after one
// edit (a save pending), each copied into an answer; alternating in one loop.
void BM_ListTextPendingOverCached10k(benchmark::State& state) {
  Store store;
  store.plans = sample_plans();
  reindex_plans(store);
  double pending_seconds = 0, cached_seconds = 0;
  int round = 0;
  for (auto _ : state) {
    edit_one(store, round++);
    auto start = std::chrono::steady_clock::now();
    std::string pending = plans_list_text(store);
    auto middle = std::chrono::steady_clock::now();
    std::string cached = plans_list_text(store);
    auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(pending.data());
    benchmark::DoNotOptimize(cached.data());
    pending_seconds += std::chrono::duration<double>(middle - start).count();
    cached_seconds += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["pending_over_cached"] = pending_seconds / cached_seconds;
  state.counters["pending_ms"] = 1000 * pending_seconds / static_cast<double>(state.iterations());
  state.counters["cached_ms"] = 1000 * cached_seconds / static_cast<double>(state.iterations());
}

void BM_RawWriteFsyncRename10k(benchmark::State& state) {
  testing::TempDataHome home;
  const std::string bytes = plans_document_json(sample_plans(), PlanFile::kPending);
  const std::string target = (home / "plans.json").string();
  for (auto _ : state) raw_replace(target, bytes);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK(BM_SaveAfterOneEditOverRaw10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_SaveEveryTextOverRaw10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ListTextPendingOverCached10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_RawWriteFsyncRename10k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace vaskel
