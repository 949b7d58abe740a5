// Costs of the time parser (the scheduler parses every plan time once a second) and of
// normalising plans as an import of many plans does.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/json.h"
#include "store/plan_record.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

void use_shanghai() { setenv("TZ", "Asia/Shanghai", 1); }

std::vector<std::string> mixed_texts(std::size_t count) {
  std::vector<std::string> texts;
  char buffer[48];
  for (std::size_t i = 0; i < count; ++i) {
    const int day = 1 + static_cast<int>(i % 28);
    const int minute = static_cast<int>(i % 60);
    switch (i % 4) {
      case 0: std::snprintf(buffer, sizeof buffer, "2024-03-%02dT08:%02d:00.000Z", day, minute); break;
      case 1: std::snprintf(buffer, sizeof buffer, "2024-03-%02dT08:%02d", day, minute); break;
      case 2: std::snprintf(buffer, sizeof buffer, "2024-03-%02d 08:%02d:00+08:00", day, minute); break;
      default: std::snprintf(buffer, sizeof buffer, "2024-03-%02d", day); break;
    }
    texts.emplace_back(buffer);
  }
  return texts;
}

// 200 distinct texts, all served by the cache after the first round.
void BM_ParseTimeMsCached(benchmark::State& state) {
  use_shanghai();
  const std::vector<std::string> texts = mixed_texts(200);
  clear_time_parse_cache_for_test();
  for (const std::string& text : texts) benchmark::DoNotOptimize(parse_time_ms(text));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_time_ms(texts[i]));
    if (++i == texts.size()) i = 0;
  }
}
BENCHMARK(BM_ParseTimeMsCached);

// Each call parses: the cache is emptied outside the timed region every 256 calls.
void BM_ParseTimeMsUncached(benchmark::State& state) {
  use_shanghai();
  const std::vector<std::string> texts = mixed_texts(256);
  std::size_t i = 0;
  clear_time_parse_cache_for_test();
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_time_ms(texts[i]));
    if (++i == texts.size()) {
      i = 0;
      state.PauseTiming();
      clear_time_parse_cache_for_test();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_ParseTimeMsUncached);

// Distinct instants one minute apart, as stored texts or with a "+00:00" offset, which the
// full parser reads to the same instants.
std::vector<std::string> distinct_texts(std::size_t count, bool stored_form) {
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = format_ms_iso(1709280000000 + static_cast<std::int64_t>(i) * 60000);
    if (!stored_form) text.replace(text.size() - 1, 1, "+00:00");
    texts.push_back(std::move(text));
  }
  return texts;
}

// A scheduler pass over a plan list larger than the cache: every remindAt read once, in turn.
// The stored form skips the cache; the offset form is what every text cost before, because
// the cache thrashes and nearly every call parses.
void BM_ParseTimeMsLargeList(benchmark::State& state) {
  use_shanghai();
  const std::vector<std::string> texts = distinct_texts(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  clear_time_parse_cache_for_test();
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(parse_time_ms(text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_ParseTimeMsLargeList)->Args({10000, 1})->Args({10000, 0})->Unit(benchmark::kMicrosecond);

std::vector<Json> varied_plans(std::size_t count) {
  std::vector<Json> plans;
  plans.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Json plan = Json::object();
    if (i % 3 != 0) plan["id"] = "plan-" + std::to_string(i);
    plan["title"] = i % 5 == 0 ? Json("   ") : Json("  第" + std::to_string(i) + "号计划：整理周报 ");
    plan["content"] = "- [ ] 事项一\n- [x] 事项二\n" + std::string(i % 200, 'x');
    plan["importance"] = i % 4 == 0 ? Json("4级") : Json(static_cast<int>(i % 7));
    switch (i % 4) {
      case 0: plan["remindAt"] = 1709280000 + static_cast<std::int64_t>(i) * 60; break;
      case 1: plan["remindAt"] = "2024-03-01T08:00:00.000Z"; break;
      case 2: plan["remindAt"] = "2024-03-" + std::to_string(1 + i % 28) + " 16:" + std::to_string(10 + i % 50); break;
      default: plan["remindAt"] = nullptr; break;
    }
    plan["repeat"] = i % 2 == 0 ? " Weekly " : "none";
    plan["repeatUntil"] = i % 3 == 0 ? "2024-12-31" : "";
    plan["repeatCount"] = static_cast<int>(i % 12000);
    plan["status"] = i % 6 == 0 ? "done" : "pending";
    plan["ackAt"] = i % 2 == 0 ? Json(nullptr) : Json("2024-03-01T08:05:00.000Z");
    plan["snoozed"] = i % 3 == 0 ? Json("2") : Json(1);
    plan["tags"] = Json::array({" 工作 ", "会议", "工作", 3});
    plan["remindOffsets"] = Json::array({600000, 3600000});
    plans.push_back(std::move(plan));
  }
  return plans;
}

void BM_NormalizePlans10000(benchmark::State& state) {
  use_shanghai();
  const std::vector<Json> plans = varied_plans(10000);
  clear_time_parse_cache_for_test();
  for (auto _ : state) {
    for (const Json& plan : plans) benchmark::DoNotOptimize(normalize_plan(plan));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(plans.size()));
}
BENCHMARK(BM_NormalizePlans10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vaskel
