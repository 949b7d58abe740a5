// The store's reminder index against the plain scans it replaces: on random plan lists in
// zones with daylight-saving changes, through random edits, appends, removals, fired records
// taken out by others, a clock that sometimes goes back and a zone that changes, every pass
// must fire the same plans in the same order, raise the same early hints and show the same
// plan on the bar.
#include "store/reminder_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../base/scoped_time_zone.h"
#include "reminders/due_rule.h"
#include "reminders/early_hints.h"
#include "reminders/strip_item.h"
#include "store/store.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kHour = 60 * kMinute;

struct Zone {
  const char* name;
  std::int64_t around_ms;        // a daylight-saving change (or any instant) of the zone
  std::int64_t nominal_offset;   // added to UTC to write local texts near it
};
const Zone kZones[] = {
    {"Europe/Berlin", 1774746000000, kHour},             // 2026-03-29T01:00Z, clocks go forward
    {"America/New_York", 1793512800000, -5 * kHour},     // 2026-11-01T06:00Z, clocks go back
    {"Australia/Lord_Howe", 1775314800000, 10 * kHour},  // 2026-04-04T15:00Z, half an hour back
    {"Asia/Shanghai", 1749988800000, 8 * kHour},
    {"UTC", 1749988800000, 0},
};

class PlanMaker {
 public:
  explicit PlanMaker(std::uint32_t seed, const Zone& zone) : random_(seed), zone_(zone) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::int64_t around(std::int64_t spread) {
    return zone_.around_ms + std::uniform_int_distribution<std::int64_t>(-spread, spread)(random_) / kMinute * kMinute;
  }

  Json remind_at() {
    const std::int64_t at = around(3 * kHour);
    const std::string local = format_ms_iso(at + zone_.nominal_offset);
    switch (pick(9)) {
      case 0: return local.substr(0, 16);  // "YYYY-MM-DDTHH:MM", some in a gap or an overlap
      case 1: return local.substr(0, 10) + " " + local.substr(11, 8);
      case 2: return local.substr(0, 10);
      case 3: return "明天";
      case 4: return "";
      case 5: return pick(2) == 0 ? Json(nullptr) : Json(at);
      default: return format_ms_iso(at);
    }
  }

  Json offsets() {
    Json list = Json::array();
    const int count = pick(4) == 0 ? 12 : pick(4);
    for (int i = 0; i < count; ++i) {
      switch (pick(8)) {
        case 0: list.push_back(1.5); break;
        case 1: list.push_back("600000"); break;
        case 2: list.push_back(-5); break;
        case 3: list.push_back(31536000001); break;
        default: list.push_back((1 + pick(90)) * kMinute); break;
      }
    }
    return pick(6) == 0 ? Json("600000") : list;
  }

  Json plan() {
    if (pick(25) == 0) return Json::array({1, 2});
    Json plan = Json::object();
    const int id = pick(12);
    if (id < 10) plan["id"] = "p" + std::to_string(id);  // shared ids happen
    else if (id == 10) plan["id"] = 7;
    const char* statuses[] = {"pending", "pending", "pending", "done", "Pending"};
    if (pick(12) != 0) plan["status"] = statuses[pick(5)];
    switch (pick(6)) {
      case 0: plan["ackAt"] = ""; break;
      case 1: plan["ackAt"] = format_ms_iso(zone_.around_ms); break;
      case 2: break;
      default: plan["ackAt"] = nullptr; break;
    }
    plan["remindAt"] = remind_at();
    if (pick(3) != 0) plan["remindOffsets"] = offsets();
    plan["title"] = "计划";
    return plan;
  }

  // One field of a plan changed the way the commands change them.
  void edit(Json& plan) {
    if (!plan.is_object() || pick(8) == 0) {
      plan = this->plan();
      return;
    }
    switch (pick(5)) {
      case 0: plan["remindAt"] = remind_at(); plan["ackAt"] = nullptr; break;  // snooze, edit
      case 1: plan["ackAt"] = format_ms_iso(zone_.around_ms); break;
      case 2: plan["status"] = pick(2) == 0 ? "done" : "pending"; break;
      case 3: plan["remindOffsets"] = offsets(); break;
      default: plan["id"] = "p" + std::to_string(pick(10)); break;
    }
  }

 private:
  std::mt19937 random_;
  const Zone& zone_;
};

std::vector<std::string> keys_of(const std::vector<EarlyHint>& hints) {
  std::vector<std::string> keys;
  for (const EarlyHint& hint : hints) keys.push_back(hint.key + "=" + std::to_string(hint.fire_ms) + dump_compact(hint.copy));
  return keys;
}

TEST(ReminderIndex, GivesWhatTheFullScansGiveThroughRandomEditsAndClocks) {
  int fired_total = 0;
  int hints_total = 0;
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const Zone& zone = kZones[seed % std::size(kZones)];
    testing::ScopedTimeZone time_zone(zone.name);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " in " << zone.name);
    PlanMaker maker(seed, zone);

    Store store;
    const int count = maker.pick(40);
    for (int i = 0; i < count; ++i) store.plans.push_back(maker.plan());
    reindex_plans(store);

    FiredMap fired_by_scan;
    FiredMap fired_by_index;
    EarlyHintMap raised_by_scan;
    EarlyHintMap raised_by_index;
    std::uint64_t generation = 0;
    std::int64_t now = zone.around_ms - 4 * kHour;

    for (int pass = 0; pass < 80; ++pass) {
      SCOPED_TRACE(::testing::Message() << "pass " << pass);
      for (int edits = maker.pick(4); edits > 0; --edits) {
        switch (maker.pick(10)) {
          case 0:
            store.plans.push_back(maker.plan());
            plan_changed(store, store.plans.back());
            break;
          case 1:
            if (!store.plans.empty()) {
              store.plans.erase(store.plans.begin() + maker.pick(static_cast<int>(store.plans.size())));
              reindex_plans(store);
            }
            break;
          case 2: {
            // A fired record taken out by the watchdog, a failed window or an import.
            const std::string id = "p" + std::to_string(maker.pick(10));
            fired_by_scan.erase(id);
            fired_by_index.erase(id);
            ++generation;
            break;
          }
          case 3:
            if (maker.pick(10) == 0) time_zone.set(kZones[maker.pick(static_cast<int>(std::size(kZones)))].name);
            break;
          default:
            if (!store.plans.empty()) {
              Json& plan = store.plans[maker.pick(static_cast<int>(store.plans.size()))];
              maker.edit(plan);
              plan_changed(store, plan);
            }
            break;
        }
      }
      now += maker.pick(8) == 0 ? -maker.pick(40) * kMinute : maker.pick(12) * kMinute + maker.pick(1000);

      const std::vector<std::size_t> by_scan = fire_due_positions(store.plans, now, fired_by_scan);
      ASSERT_EQ(fire_due_positions(store, now, fired_by_index, generation), by_scan);
      ASSERT_EQ(fired_by_index, fired_by_scan);
      fired_total += static_cast<int>(by_scan.size());

      purge_early_hints(raised_by_scan, now);
      purge_early_hints(raised_by_index, now);
      const std::vector<EarlyHint> hints = collect_early_hints(store.plans, now, raised_by_scan);
      ASSERT_EQ(keys_of(collect_early_hints(store, now, raised_by_index)), keys_of(hints));
      for (const EarlyHint& hint : hints) {
        raised_by_scan[hint.key] = hint.fire_ms;
        raised_by_index[hint.key] = hint.fire_ms;
      }
      hints_total += static_cast<int>(hints.size());

      ASSERT_EQ(next_bar_plan(store), next_bar_plan(store.plans));
      const std::string id = "p" + std::to_string(maker.pick(10));
      bool due_with_id = false;
      for (const Json& plan : store.plans) {
        if (text_member(plan, "id") == std::string_view(id) && is_due(plan, now)) due_with_id = true;
      }
      ASSERT_EQ(current_reminder_index(store).any_due_with_id(id, now), due_with_id);
    }
  }
  // The lists really fired and hinted, so the comparison was not of empty answers.
  EXPECT_GT(fired_total, 500);
  EXPECT_GT(hints_total, 100);
}

// A plan whose local remindAt falls into the spring gap is unreadable in that zone and
// readable in another; the index reads it again when the zone changes, as the scan does.
TEST(ReminderIndex, ReadsLocalTimesAgainWhenTheZoneChanges) {
  testing::ScopedTimeZone time_zone("Europe/Berlin");
  Store store;
  store.plans.push_back(Json{{"id", "gap"}, {"status", "pending"}, {"ackAt", nullptr}, {"remindAt", "2026-03-29T02:30"}});
  reindex_plans(store);
  const std::int64_t later = 1774800000000;  // 2026-03-29T16:00Z
  FiredMap fired;
  EXPECT_TRUE(fire_due_positions(store, later, fired, 0).empty());

  time_zone.set("Asia/Shanghai");
  EXPECT_EQ(fire_due_positions(store, later, fired, 0), std::vector<std::size_t>{0});
  EXPECT_EQ(next_bar_plan(store), &store.plans[0]);
}

// Plans appended to the list without telling the index are found all the same.
TEST(ReminderIndex, CatchesUpWithAListThatGrewBehindItsBack) {
  Store store;
  reindex_plans(store);
  store.plans.push_back(Json{{"id", "a"}, {"status", "pending"}, {"remindAt", format_ms_iso(1000)}});
  FiredMap fired;
  EXPECT_EQ(fire_due_positions(store, 2000, fired, 0), std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace vaskel
