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

std::vector<std::int64_t> early_offsets(const Json& plan) {
  std::vector<std::int64_t> offsets;
  const Json* entries = find_key(plan, "remindOffsets");
  if (entries == nullptr || !entries->is_array()) return offsets;
  for (const Json& entry : *entries) {
    const std::optional<std::int64_t> offset = as_int64(entry);
    if (!offset || *offset < kMinEarlyOffsetMs || *offset > kMaxEarlyOffsetMs) continue;
    offsets.push_back(*offset);
    if (offsets.size() == kMaxEarlyOffsets) break;
  }
  return offsets;
}

void purge_early_hints(EarlyHintMap& raised, std::int64_t now_ms) {
  std::erase_if(raised, [now_ms](const auto& entry) {
    return saturating_add_ms(entry.second, kEarlyHintWindowMs) <= now_ms;
  });
}

std::vector<EarlyHint> collect_early_hints(const std::vector<Json>& plans, std::int64_t now_ms,
                                           const EarlyHintMap& raised) {
  std::vector<EarlyHint> hints;
  // Keys taken in this pass: a plan listing one offset twice, or two plans sharing an id and a
  // time, would otherwise pop up the same hint twice.
  std::unordered_set<std::string> taken;
  for (const Json& plan : plans) {
    const std::optional<HintSource> source = hint_source(plan, now_ms);
    if (!source) continue;
    for (const std::int64_t offset : early_offsets(plan)) {
      const std::int64_t fire = saturating_sub_ms(source->remind_at_ms, offset);
      if (fire > now_ms || now_ms >= saturating_add_ms(fire, kEarlyHintWindowMs)) continue;
      std::string key = early_hint_key(plan_id_of(plan), source->remind_at, offset);
      if (raised.contains(key) || taken.contains(key)) continue;
      Json copy = plan;
      copy["_earlyHint"] = true;
      copy["_earlyOffsetMs"] = offset;
      taken.insert(key);
      hints.push_back(EarlyHint{std::move(key), fire, std::move(copy)});
      if (hints.size() == kMaxEarlyHintsPerPass) return hints;
    }
  }
  return hints;
}

}  // namespace vaskel
