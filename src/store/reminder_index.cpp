/*
 * Keeps sorted keys for pending reminders so that due plans, early hints and the next plan for the
 * bar are found without reading every plan. Each plan is condensed into an Entry by read_entry,
 * and insert_keys and erase_keys derive the set keys from that entry alone. The queries work on
 * these entries and never see the plans, so follow or update has to bring the index up to date
 * before them. Between scans, watermark_ and changed_ remember what due_candidates still has to
 * name.
 */
#include "store/reminder_index.h"

#include <algorithm>
#include <cstdlib>

#include "base/local_time.h"
#include "base/saturating_ms.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

bool is_unacknowledged(const Json& plan) {
  const Json* ack = find_key(plan, "ackAt");
  return ack == nullptr || ack->is_null();
}

// What a local-time text reads as depends on this; the parse cache keys on the offset alone.
std::pair<std::string, std::int64_t> zone_now() {
  const char* tz = std::getenv("TZ");
  // The newline marks a missing TZ, which keeps an unset variable apart from one set to nothing.
  return {tz != nullptr ? std::string(tz) : std::string("\n"), current_local_offset_seconds()};
}

}  // namespace

std::optional<std::int64_t> time_text_ms(std::string_view text) {
  if (const std::optional<std::int64_t> stored = parse_stored_time_text(text)) return stored;
  return parse_time_ms(text);
}

std::optional<std::string_view> pending_remind_at(const Json& plan) {
  const std::optional<std::string_view> status = text_member(plan, "status");
  if (!status || *status != "pending") return std::nullopt;
  const std::optional<std::string_view> remind_at = text_member(plan, "remindAt");
  if (!remind_at || remind_at->empty() || !is_unacknowledged(plan)) return std::nullopt;
  return remind_at;
}

bool is_pending_for_bar(const Json& plan) { return pending_remind_at(plan).has_value(); }

std::vector<std::int64_t> early_offsets(const Json& plan) {
  std::vector<std::int64_t> offsets;
  const Json* entries = find_key(plan, "remindOffsets");
  if (entries == nullptr || !entries->is_array()) return offsets;
  for (const Json& entry : *entries) {
    const std::optional<std::int64_t> offset = as_int64(entry);
    // Rejected entries do not use up the limit, and duplicates are kept: 60000, 0, 60000 gives two
    // offsets of 60000.
    if (!offset || *offset < kMinEarlyOffsetMs || *offset > kMaxEarlyOffsetMs) continue;
    offsets.push_back(*offset);
    if (offsets.size() == kMaxEarlyOffsets) break;
  }
  return offsets;
}

// ---- ReminderIndex --------------------------------------------------------------------------

ReminderIndex::Entry ReminderIndex::read_entry(const Json& plan) {
  Entry entry;
  if (const std::optional<std::string_view> id = text_member(plan, "id")) entry.id = std::string(*id);
  const std::optional<std::string_view> remind_at = pending_remind_at(plan);
  if (!remind_at) return entry;
  entry.bar_pending = true;
  if (const std::optional<std::int64_t> stored = parse_stored_time_text(*remind_at)) {
    entry.at = stored;
  } else {
    // Set even when the parse below fails, so that a zone change gives the text another reading.
    entry.zone_dependent = true;
    entry.at = parse_time_ms(*remind_at);
  }
  if (entry.at) entry.offsets = early_offsets(plan);
  return entry;
}

// Files the entry under exactly one kind of key: by time when remindAt could be read, else in
// unreadable_. An entry that is not pending for the bar gets no key. With remindAt 500000 and
// offsets 60000 and 1000, the hint keys fire at 440000 and 499000.
void ReminderIndex::insert_keys(std::size_t position) {
  const Entry& entry = entries_[position];
  if (entry.zone_dependent) {
    if (zone_dependent_++ == 0 && !zone_) zone_ = zone_now();
  }
  if (!entry.bar_pending) return;
  if (!entry.at) {
    unreadable_.insert(position);
    return;
  }
  due_order_.emplace(*entry.at, position);
  for (std::size_t k = 0; k < entry.offsets.size(); ++k) {
    hint_order_.emplace(saturating_sub_ms(*entry.at, entry.offsets[k]), position, k);
  }
}

// Recomputes the keys from the stored entry, so it must run while entries_ still holds the values
// that insert_keys used. Replacing the entry first would leave stale keys behind.
void ReminderIndex::erase_keys(std::size_t position) {
  const Entry& entry = entries_[position];
  if (entry.zone_dependent) --zone_dependent_;
  if (!entry.bar_pending) return;
  if (!entry.at) {
    unreadable_.erase(position);
    return;
  }
  due_order_.erase({*entry.at, position});
  for (std::size_t k = 0; k < entry.offsets.size(); ++k) {
    hint_order_.erase({saturating_sub_ms(*entry.at, entry.offsets[k]), position, k});
  }
}

void ReminderIndex::rebuild(const std::vector<Json>& plans) {
  entries_.clear();
  due_order_.clear();
  hint_order_.clear();
  unreadable_.clear();
  changed_.clear();
  zone_dependent_ = 0;
  zone_ = zone_now();
  entries_.reserve(plans.size());
  for (std::size_t position = 0; position < plans.size(); ++position) {
    entries_.push_back(read_entry(plans[position]));
    insert_keys(position);
  }
  // Without a watermark the next due_candidates does a full scan, which is also why changed_ can
  // be emptied above.
  watermark_.reset();
}

void ReminderIndex::update(const std::vector<Json>& plans, std::size_t position) {
  if (position > entries_.size() || position >= plans.size()) {
    rebuild(plans);
    return;
  }
  if (position == entries_.size()) {
    entries_.push_back(read_entry(plans[position]));
  } else {
    erase_keys(position);
    entries_[position] = read_entry(plans[position]);
  }
  insert_keys(position);
  // Needed for a plan whose new time lies at or before the watermark: the range search in
  // due_candidates starts after it and would miss the plan.
  changed_.push_back(position);
}

void ReminderIndex::follow(const std::vector<Json>& plans) {
  if (entries_.size() != plans.size()) {
    rebuild(plans);
    return;
  }
  if (zone_dependent_ == 0) return;
  std::pair<std::string, std::int64_t> zone = zone_now();
  if (zone_ == zone) return;
  zone_ = std::move(zone);
  for (std::size_t position = 0; position < entries_.size(); ++position) {
    // Going through update also puts the position in changed_, so a plan that the new zone makes
    // due is named by the next scan. The lengths match here, so update does not rebuild and the
    // loop stays valid.
    if (entries_[position].zone_dependent) update(plans, position);
  }
}

ReminderIndex::DueScan ReminderIndex::due_candidates(std::int64_t now_ms, std::uint64_t fired_generation) {
  DueScan scan;
  if (!watermark_ || full_next_ || fired_generation != fired_generation_) {
    scan.full = true;
    scan.positions = all_due(now_ms);
  } else {
    // Plans that fell due since the last call. When the clock went back, the ones between
    // now and the last call's now are looked at again once they are due again.
    if (now_ms > *watermark_) {
      // SIZE_MAX places the search after every position at the watermark itself. With a watermark
      // of 1000 and now at 2000, times 1001 to 2000 are taken; those at 1000 were named before.
      for (auto it = due_order_.upper_bound({*watermark_, SIZE_MAX}); it != due_order_.end() && it->first <= now_ms;
           ++it) {
        scan.positions.push_back(it->second);
      }
    }
    for (const std::size_t position : changed_) {
      if (position >= entries_.size()) continue;
      const Entry& entry = entries_[position];
      // A changed plan that is not yet due can be forgotten: its key lies after the new watermark,
      // where a later range search finds it.
      if (entry.at && *entry.at <= now_ms) scan.positions.push_back(position);
    }
    std::sort(scan.positions.begin(), scan.positions.end());
    // A plan can be both newly due and changed, but is named once.
    scan.positions.erase(std::unique(scan.positions.begin(), scan.positions.end()), scan.positions.end());
  }
  watermark_ = now_ms;
  fired_generation_ = fired_generation;
  full_next_ = false;
  changed_.clear();
  return scan;
}

std::vector<std::size_t> ReminderIndex::all_due(std::int64_t now_ms) const {
  std::vector<std::size_t> positions;
  for (auto it = due_order_.begin(); it != due_order_.end() && it->first <= now_ms; ++it) {
    positions.push_back(it->second);
  }
  // The set yields time order, whereas callers get positions in ascending order. One key per plan
  // means no duplicates.
  std::sort(positions.begin(), positions.end());
  return positions;
}

std::vector<ReminderIndex::HintCandidate> ReminderIndex::hint_candidates(std::int64_t now_ms) const {
  std::vector<std::pair<std::size_t, std::size_t>> found;  // (position, offset #)
  const std::int64_t oldest = saturating_sub_ms(now_ms, kEarlyHintWindowMs);
  for (auto it = hint_order_.lower_bound({oldest, 0, 0}); it != hint_order_.end() && std::get<0>(*it) <= now_ms;
       ++it) {
    const auto& [fire, position, k] = *it;
    // The lower bound includes the far edge, which the window excludes. At now 500000 the search
    // starts at 380000; a hint firing there is dropped, one at 380001 stays.
    if (now_ms >= saturating_add_ms(fire, kEarlyHintWindowMs)) continue;
    // The dereference holds because only entries with a readable time have hint keys. Once the
    // plan itself is due, its early hint is pointless.
    if (now_ms >= *entries_[position].at) continue;
    found.emplace_back(position, k);
  }
  std::sort(found.begin(), found.end());
  std::vector<HintCandidate> hints;
  hints.reserve(found.size());
  for (const auto& [position, k] : found) {
    const Entry& entry = entries_[position];
    hints.push_back({position, entry.offsets[k], saturating_sub_ms(*entry.at, entry.offsets[k])});
  }
  return hints;
}

std::optional<std::size_t> ReminderIndex::next_bar_position() const {
  // Pairs sort by time and then position, so equal times give the lowest position.
  if (!due_order_.empty()) return due_order_.begin()->second;
  if (!unreadable_.empty()) return *unreadable_.begin();
  return std::nullopt;
}

bool ReminderIndex::any_due_with_id(std::string_view id, std::int64_t now_ms) const {
  for (auto it = due_order_.begin(); it != due_order_.end() && it->first <= now_ms; ++it) {
    const Entry& entry = entries_[it->second];
    if (entry.id && *entry.id == id) return true;
  }
  return false;
}

}  // namespace vaskel
