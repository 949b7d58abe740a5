#include "reminders/early_hints.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "base/saturating_ms.h"
#include "reminders/due_rule.h"
#include "store/plan_record.h"

namespace vaskel {
namespace {

// The remindAt text and its instant of a plan that may raise hints at `now_ms`: pending,
// unacknowledged, and its time still ahead (a due plan has its own reminder instead).
struct HintSource {
  std::string_view remind_at;
  std::int64_t remind_at_ms = 0;
};
std::optional<HintSource> hint_source(const Json& plan, std::int64_t now_ms) {
  const std::optional<std::string_view> remind_at = pending_remind_at(plan);
  if (!remind_at) return std::nullopt;
  const std::optional<std::int64_t> at = time_text_ms(*remind_at);
  if (!at || now_ms >= *at) return std::nullopt;
  return HintSource{*remind_at, *at};
}

// The hints of one pass, in the order offered.
class HintList {
 public:
  explicit HintList(const EarlyHintMap& raised) : raised_(raised) {}
  // Takes the hint of `offset` when it is due and new; false once the pass has its five.
  bool offer(const Json& plan, const HintSource& source, std::int64_t offset, std::int64_t now_ms) {
    const std::int64_t fire = saturating_sub_ms(source.remind_at_ms, offset);
    if (fire > now_ms || now_ms >= saturating_add_ms(fire, kEarlyHintWindowMs)) return true;
    std::string key = early_hint_key(plan_id_of(plan), source.remind_at, offset);
    if (raised_.contains(key) || taken_.contains(key)) return true;
    Json copy = plan;
    copy["_earlyHint"] = true;
    copy["_earlyOffsetMs"] = offset;
    taken_.insert(key);
    hints.push_back(EarlyHint{std::move(key), fire, std::move(copy)});
    return hints.size() < kMaxEarlyHintsPerPass;
  }
  std::vector<EarlyHint> hints;

 private:
  const EarlyHintMap& raised_;
  // Keys taken in this pass: a plan listing one offset twice, or two plans sharing an id and a
  // time, would otherwise pop up the same hint twice.
  std::unordered_set<std::string> taken_;
};

}  // namespace

std::string early_hint_key(std::string_view id, std::string_view remind_at, std::int64_t offset_ms) {
  std::string key;
  key.reserve(id.size() + remind_at.size() + 24);
  key.append(id);
  key.push_back('@');
  key.append(remind_at);
  key.push_back('@');
  key.append(std::to_string(offset_ms));
  return key;
}

void purge_early_hints(EarlyHintMap& raised, std::int64_t now_ms) {
  std::erase_if(raised, [now_ms](const auto& entry) {
    return saturating_add_ms(entry.second, kEarlyHintWindowMs) <= now_ms;
  });
}

std::vector<EarlyHint> collect_early_hints(const std::vector<Json>& plans, std::int64_t now_ms,
                                           const EarlyHintMap& raised) {
  HintList list(raised);
  for (const Json& plan : plans) {
    const std::optional<HintSource> source = hint_source(plan, now_ms);
    if (!source) continue;
    for (const std::int64_t offset : early_offsets(plan)) {
      if (!list.offer(plan, *source, offset, now_ms)) return list.hints;
    }
  }
  return list.hints;
}

std::vector<EarlyHint> collect_early_hints(Store& store, std::int64_t now_ms, const EarlyHintMap& raised) {
  HintList list(raised);
  for (const ReminderIndex::HintCandidate& candidate : current_reminder_index(store).hint_candidates(now_ms)) {
    const Json& plan = store.plans[candidate.position];
    // The plan itself decides, as in the scan; the index only found it.
    const std::optional<HintSource> source = hint_source(plan, now_ms);
    if (!source) continue;
    if (!list.offer(plan, *source, candidate.offset_ms, now_ms)) break;
  }
  return list.hints;
}

}  // namespace vaskel
