// Start-up load of a data folder with 10,000 plans (8,000 pending, 2,000 done), written by the
// setup below into a temporary XDG_DATA_HOME. The clean case reads without writing; the
// repair case also rewrites both plan files (every plan lacks its importance).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/clock.h"
#include "store/data_folder.h"
#include "store/load.h"
#include "store/plan_record.h"
#include "store/store.h"
#include "store/tags.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

constexpr int kPlanCount = 10000;
constexpr int kDoneCount = 2000;

// Drops the diagnostics.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

struct DataFolder {
  testing::TempDataHome home;
  std::string plans_text;
  std::string archive_text;

  explicit DataFolder(bool needs_repair) {
    FakeClock clock(1709280000000);
    ScopedClock scoped(clock);
    std::vector<Json> plans;
    plans.reserve(kPlanCount);
    for (int i = 0; i < kPlanCount; ++i) {
      Json input{{"title", "计划 " + std::to_string(i)},
                 {"content", "- [ ] 第一项\n- [ ] 第二项\n会议纪要与后续安排"},
                 {"importance", 2 + i % 4},
                 {"remindAt", 1709280000000 + static_cast<std::int64_t>(i) * 3600000},
                 {"repeat", i % 10 == 0 ? "weekly" : "none"},
                 {"tags", Json::array({"会议", "项目"})},
                 {"status", i < kDoneCount ? "done" : "pending"}};
      Json plan = normalize_plan(input);
      if (needs_repair) plan.erase("importance");
      plans.push_back(std::move(plan));
    }
    plans_text = plans_document_json(plans, PlanFile::kPending);
    archive_text = plans_document_json(plans, PlanFile::kArchive);
    testing::write_file(home / "settings.json", "{\"tags\":" + default_tags().dump() + "}");
    restore();
  }

  void restore() const {
    testing::write_file(home / "plans.json", plans_text);
    testing::write_file(home / "plans-archive.json", archive_text);
  }
};

void BM_LoadStore(benchmark::State& state) {
  const DataFolder folder(/*needs_repair=*/false);
  NullBuffer buffer;
  std::ostream diagnostics(&buffer);
  for (auto _ : state) {
    std::optional<Store> store = load_store(diagnostics);
    benchmark::DoNotOptimize(store->plans.data());
    if (store->plans.size() != kPlanCount) state.SkipWithError("wrong plan count");
    // Freeing the plans is the quit's work, not the load's (Node's figure frees nothing).
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPlanCount);
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_LoadStoreWithRewrite(benchmark::State& state) {
  const DataFolder folder(/*needs_repair=*/true);
  NullBuffer buffer;
  std::ostream diagnostics(&buffer);
  for (auto _ : state) {
    state.PauseTiming();
    folder.restore();
    state.ResumeTiming();
    std::optional<Store> store = load_store(diagnostics);
    benchmark::DoNotOptimize(store->plans.data());
    if (store->plans_dirty) state.SkipWithError("plan files not written");
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPlanCount);
}
BENCHMARK(BM_LoadStoreWithRewrite)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The yardstick: Node reading and parsing the same two files (JSON.parse, nothing built
// beyond its own values), run beside the loads above. Each iteration is one node process that
// loads the folder 21 times; its median load is the iteration's time.
void BM_NodeJsonParseOfTheSameFiles(benchmark::State& state) {
  const DataFolder folder(/*needs_repair=*/false);
  const std::string script =
      "const fs=require('fs');const d=process.argv[1];const t=[];"
      "for(let i=0;i<21;i++){const s=process.hrtime.bigint();"
      "const p=JSON.parse(fs.readFileSync(d+'/plans.json','utf8'));"
      "const a=JSON.parse(fs.readFileSync(d+'/plans-archive.json','utf8'));"
      "if(p.plans.length+a.plans.length!==" + std::to_string(kPlanCount) + ")process.exit(2);"
      "t.push(Number(process.hrtime.bigint()-s));}"
      "t.sort((x,y)=>x-y);console.log(t[10]);";
  const std::string command = "node -e \"" + script + "\" '" + folder.home.data().string() + "'";
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    char line[64] = {};
    const bool read = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    if (!read || status != 0) {
      state.SkipWithError("node did not run");
      break;
    }
    state.SetIterationTime(std::strtod(line, nullptr) / 1e9);
  }
}
BENCHMARK(BM_NodeJsonParseOfTheSameFiles)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vaskel
